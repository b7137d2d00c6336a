"""The player's random search, batched over positions in PyTorch.

Candidates are drawn exactly as the player draws them: std::mt19937 seeded
with one 32-bit value, u then v per candidate, spin 0 then spin 1, each value
the generator output rounded to float and divided by 2^32. The first strictly
best candidate of each spin is kept; a tie between spins goes to spin 1.
"""
import numpy as np
import torch

from . import encoder
from .model import expected_points

TWO_32 = np.float32(4294967296.0)


def uniforms(seed, count):
    """`count` uniform values of a std::mt19937 seeded with `seed`."""
    bits = np.random.MT19937()
    bits._legacy_seeding(int(seed) & 0xFFFFFFFF)
    raw = bits.random_raw(count).astype(np.uint32)
    return raw.astype(np.float32) / TWO_32


def draws(seed, samples):
    """(u, v, spin) of the 2 * samples candidates of one search."""
    x = uniforms(seed, 4 * samples).reshape(2, samples, 2)
    u = x[:, :, 0].reshape(-1)
    v = x[:, :, 1].reshape(-1)
    spin = np.repeat(np.array([0, 1], dtype=np.int64), samples)
    return u, v, spin


def ratings_from_outputs(outputs, shot_num):
    """The search's rating in single precision, in the player's order."""
    o = outputs.astype(np.float32)
    s = np.float32(0) - np.float32(3) * o[..., 0]
    s = s - np.float32(2) * o[..., 1]
    s = s - o[..., 2]
    s = s + np.float32(0) * o[..., 3]
    s = s + o[..., 4]
    s = s + np.float32(2) * o[..., 5]
    s = s + np.float32(3) * o[..., 6]
    s = s / np.float32(7)
    return s if shot_num % 2 == 0 else -s


@torch.no_grad()
def candidate_outputs(net, stones, u, v, spin, position_index, chunk=8192):
    """Seven outputs for candidates on positions `stones` (P, 16, 2)."""
    parts = net.first_layer_parts()
    stone_part = net.stone_part(torch.from_numpy(encoder.stone_planes(stones)))
    values = torch.from_numpy(encoder.shot_values(u, v, spin))
    index = torch.from_numpy(np.asarray(position_index, dtype=np.int64))
    out = []
    for a in range(0, len(index), chunk):
        logits = net.forward_factored(stone_part, index[a:a + chunk], values[a:a + chunk], parts)
        out.append(torch.softmax(logits, 1))
    return torch.cat(out).numpy() if out else np.zeros((0, 7), np.float32)


def search(net, stones, shot_num, samples, seeds, positions_per_chunk=16):
    """The search for each position: returns dict of arrays u, v, spin,
    score (the rating), outputs (P, 7) of the chosen candidate."""
    stones = np.asarray(stones, dtype=np.float32).reshape(-1, 16, 2)
    n = len(stones)
    res = {"u": np.zeros(n, np.float32), "v": np.zeros(n, np.float32), "spin": np.zeros(n, np.int64),
           "score": np.zeros(n, np.float32), "outputs": np.zeros((n, 7), np.float32)}
    m = 2 * samples
    for a in range(0, n, positions_per_chunk):
        b = min(n, a + positions_per_chunk)
        dr = [draws(seeds[i], samples) for i in range(a, b)]
        u = np.concatenate([d[0] for d in dr])
        v = np.concatenate([d[1] for d in dr])
        spin = np.concatenate([d[2] for d in dr])
        index = np.repeat(np.arange(b - a), m)
        outs = candidate_outputs(net, stones[a:b], u, v, spin, index).reshape(b - a, 2, samples, 7)
        s = ratings_from_outputs(outs, shot_num)  # (P, 2, samples)
        best = np.argmax(s, axis=2)  # first of equal maxima
        best_s = np.take_along_axis(s, best[:, :, None], 2)[:, :, 0]
        chosen = np.where(best_s[:, 0] > best_s[:, 1], 0, 1)
        k = best[np.arange(b - a), chosen]
        flat = chosen * samples + k
        res["u"][a:b] = u.reshape(b - a, m)[np.arange(b - a), flat]
        res["v"][a:b] = v.reshape(b - a, m)[np.arange(b - a), flat]
        res["spin"][a:b] = chosen
        res["score"][a:b] = best_s[np.arange(b - a), chosen]
        res["outputs"][a:b] = outs[np.arange(b - a), chosen, k]
    return res
