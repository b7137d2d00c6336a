"""The fifteen input planes the player builds, in numpy, bit for bit.

Planes 0-2 mark the stones' discs (all, even-indexed, odd-indexed), 3-5 the
house rings widened by a stone radius, 6-14 are uniform planes carrying the
candidate (u, v, spin). Every operation is single precision in the player's
order, so boundary cells come out the same.
"""
import numpy as np

ROWS, COLS = 128, 64
PLANE = ROWS * COLS

_f = np.float32
ROW_H = _f(0.06429687)
COL_W = _f(0.07421875)
GRID_Y0 = _f(3.05)
HALF_ROW = _f(0.032148436)
HALF_COL = _f(0.037109375)
TEE_X = _f(2.375)
TEE_Y = _f(4.88)
STONE_R2 = _f(0.145) * _f(0.145)
RING_R2 = [_f(0.755) * _f(0.755), _f(1.365) * _f(1.365), _f(1.975) * _f(1.975)]

_ROW_CENTRES = (np.arange(ROWS, dtype=_f) + _f(0.5)) * ROW_H + GRID_Y0
_COL_CENTRES = (np.arange(COLS, dtype=_f) + _f(0.5)) * COL_W
# A disc covers at most 5 rows either side of its row and 3 columns either
# side of its column; the windows below are wider than that.
_DR = np.arange(-5, 6)
_DC = np.arange(-4, 5)


def ring_planes():
    """Planes 3-5: 1.0 where the cell centre lies within the widened rings."""
    i = np.arange(ROWS, dtype=_f)[:, None]
    j = np.arange(COLS, dtype=_f)[None, :]
    dy = ((i * ROW_H + GRID_Y0) + HALF_ROW) - TEE_Y
    dx = (j * COL_W + HALF_COL) - TEE_X
    d = dx * dx + dy * dy
    return np.stack([(d < r2).astype(_f) for r2 in RING_R2])


def stone_planes(stones):
    """Planes 0-2 for stone lists of shape (N, 16, 2): returns (N, 3, 128, 64)."""
    stones = np.asarray(stones, dtype=_f).reshape(-1, 16, 2)
    n = stones.shape[0]
    out = np.zeros((n, 3, ROWS, COLS), dtype=_f)
    x = stones[:, :, 0]
    y = stones[:, :, 1]
    present = ~((x == 0) & (y == 0)) & np.isfinite(x) & np.isfinite(y)
    pi, si = np.nonzero(present)
    if pi.size == 0:
        return out
    xs, ys = x[pi, si], y[pi, si]
    with np.errstate(invalid="ignore", over="ignore"):
        r = np.clip(np.floor((ys - GRID_Y0) / ROW_H), -64, 1024).astype(np.int64)
        q = np.clip(np.floor(xs / COL_W), -64, 1024).astype(np.int64)
    rows = r[:, None] + _DR[None, :]  # (S, 11)
    cols = q[:, None] + _DC[None, :]  # (S, 9)
    rows_c = np.clip(rows, 0, ROWS - 1)
    cols_c = np.clip(cols, 0, COLS - 1)
    dy = ys[:, None] - _ROW_CENTRES[rows_c]
    dx = xs[:, None] - _COL_CENTRES[cols_c]
    d = dy[:, :, None] * dy[:, :, None] + dx[:, None, :] * dx[:, None, :]
    hit = (d <= STONE_R2) & ((rows >= 0) & (rows < ROWS))[:, :, None] & ((cols >= 0) & (cols < COLS))[:, None, :]
    s_idx, a, b = np.nonzero(hit)
    pos = pi[s_idx]
    rr = rows_c[s_idx, a]
    cc = cols_c[s_idx, b]
    out[pos, 0, rr, cc] = 1.0
    out[pos, 1 + (si[s_idx] % 2), rr, cc] = 1.0
    return out


def shot_values(u, v, spin):
    """The nine uniform values of planes 6-14 for candidates: returns (N, 9)."""
    u = np.asarray(u, dtype=_f).reshape(-1)
    v = np.asarray(v, dtype=_f).reshape(-1)
    spin = np.asarray(spin).reshape(-1)
    one, zero, half = _f(1), _f(0), _f(0.5)
    u2, v2 = u + u, v + v
    cols = [
        u,
        np.minimum(one, u2),
        np.maximum(zero, u2 - one),
        np.minimum(one, np.maximum(zero, u2 - half)),
        v,
        np.minimum(one, v2),
        np.maximum(zero, v2 - one),
        np.minimum(one, np.maximum(zero, v2 - half)),
        (spin == 1).astype(_f),
    ]
    return np.stack(cols, axis=1).astype(_f)


def input_planes(stones, u, v, spin):
    """All fifteen planes for one position and one candidate: (15, 128, 64)."""
    planes = np.empty((15, ROWS, COLS), dtype=_f)
    planes[0:3] = stone_planes(stones)[0]
    planes[3:6] = ring_planes()
    planes[6:15] = shot_values([u], [v], [spin])[0][:, None, None]
    return planes
