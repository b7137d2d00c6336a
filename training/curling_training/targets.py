"""Candidates and throws for the training targets.

The targets themselves come from curling-targets: each candidate's class
distribution over noisy throws, where for the last shot of an end a throw's
class is the end's result, and for an earlier shot the seven outputs of the
next shot's network at the shot its search chooses in the position the throw
leaves (backward induction along the chain of networks). All classes are seen
from the same side (class 6 is the best result for the even-indexed stones),
so they average as they stand.
"""
import os
import subprocess
import tempfile

import numpy as np


REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TARGETS_BIN = os.environ.get("CURLING_TARGETS", os.path.join(REPO, "build", "bin", "curling-targets"))


def label_of(end_score):
    return np.clip(-np.asarray(end_score), -3, 3).astype(np.int64) + 3


def draw_candidates(rng, count, focus=0.5):
    """Uniform candidates over the search's window; a fraction `focus` of them
    from the middle of the window (u, v in 0.2..0.8), where shots stay in play
    and most of what matters happens."""
    u = rng.random(count, dtype=np.float32)
    v = rng.random(count, dtype=np.float32)
    f = rng.random(count) < focus
    u[f] = np.float32(0.2) + np.float32(0.6) * u[f]
    v[f] = np.float32(0.2) + np.float32(0.6) * v[f]
    spin = rng.integers(0, 2, count)
    return u, v, spin


def throw(stones, shot_num, u, v, spin, throws, seed, threads=None, noise=(0.0725, 0.29), free_guard=5,
          binary=None):
    """Throws every candidate `throws` times; returns after (N, K, 16, 2),
    foul (N, K) and score (N, K)."""
    n = len(u)
    jobs = np.zeros((n, 36), np.float32)
    jobs[:, :32] = np.asarray(stones, np.float32).reshape(n, 32)
    jobs[:, 32], jobs[:, 33], jobs[:, 34] = u, v, spin
    jobs[:, 35] = shot_num
    with tempfile.TemporaryDirectory() as tmp:
        jp, op = os.path.join(tmp, "jobs.f32"), os.path.join(tmp, "out.f32")
        jobs.tofile(jp)
        subprocess.run([binary or TARGETS_BIN, "--raw", "--jobs", jp, "--out", op, "--throws", str(throws),
                        "--seed", str(seed), "--noise", str(noise[0]), str(noise[1]),
                        "--free-guard", str(free_guard), "--threads", str(threads or os.cpu_count())], check=True)
        out = np.fromfile(op, np.float32).reshape(n, throws, 34)
    return out[:, :, :32].reshape(n, throws, 16, 2), out[:, :, 32] != 0, out[:, :, 33].astype(np.int64)


def thrower_points(score, shot_num):
    """Points, clamped to -3..+3, that a thrown position's `score` is worth to
    the side throwing shot `shot_num` (the classes count for the even side)."""
    even_side = label_of(score) - 3
    return even_side if shot_num % 2 == 0 else -even_side


def screened_candidates(rng, stones, shot_num, count, keep, throws, seed, threads=None, binary=None,
                        chunk_positions=4096, noise=(0.0725, 0.29)):
    """Candidates a search would pick: `count` uniform ones per position, each
    thrown `throws` times, of which the `keep` whose thrown positions score
    best for the thrower, as (position index, u, v, spin). The good shots of a
    position are rare among uniform candidates; these put them in training.
    The score is the end's at the last shot; before it, the house's as the
    throw leaves it."""
    stones = np.asarray(stones, np.float32)
    pi = np.repeat(np.arange(len(stones)), count)
    u, v, spin = draw_candidates(rng, len(pi), focus=0.0)
    score = np.zeros((len(pi), throws), np.int64)
    step = count * chunk_positions  # bounds the thrown positions held at once
    for a in range(0, len(pi), step):
        b = slice(a, a + step)
        score[b] = throw(stones[pi[b]], shot_num, u[b], v[b], spin[b], throws, seed * 1000 + a // step,
                         threads=threads, noise=noise, binary=binary)[2]
    sel = best_of_each(rng, thrower_points(score, shot_num).mean(1), count, keep)
    return pi[sel], u[sel], v[sel], spin[sel]


def best_of_each(rng, value, count, keep):
    """Indices of the `keep` highest values in each run of `count` (one run
    per position), random among equals."""
    value = value + rng.random(len(value)) * 1e-3
    best = np.argsort(-value.reshape(-1, count), axis=1, kind="stable")[:, :keep]
    return (np.arange(len(best))[:, None] * count + best).ravel()


def with_hammer_cost(target):
    """Target distributions (N, 7) of the end's score, moved to its worth in
    the match. The side with the last stone loses it to the other side for
    the next end when it scores, and keeps it after a blank or a steal. The
    last stone is worth about a point (the heuristic makes +1.09 points an
    end with it against itself and -1.20 without it, and the side with it
    scores in most ends), so each of that side's scores counts one point
    less: a single is worth a blank. Classes 0-2 are that side's +3..+1."""
    t = np.asarray(target, np.float32)
    out = t.copy()
    out[:, 0] = 0
    out[:, 1:4] = t[:, 0:3]
    out[:, 3] += t[:, 3]
    return out


def soft_last(scores):
    """Class distribution of the throws' final scores: (N, K) -> (N, 7)."""
    labels = label_of(scores)
    t = np.zeros((labels.shape[0], 7), np.float32)
    for k in range(labels.shape[1]):
        t[np.arange(labels.shape[0]), labels[:, k]] += 1
    return t / labels.shape[1]


def draw_velocity(x, y, spin, speed=1.0):
    """The server's draw to the target (x, y) as (vx, vy), in float64; a
    `speed` above 1 turns it into a takeout along nearly the same line."""
    t = 0.0335
    x, y, spin = np.asarray(x, np.float64), np.asarray(y, np.float64), np.asarray(spin)
    ax = np.where(spin == 1, 1.22 + x - t * (y - 4.88), -1.22 + x + t * (y - 4.88))
    ay = np.where(spin == 1, t * (x - 2.375) + y, -t * (x - 2.375) + y)
    dx, dy = ax - 2.375, ay - 41.28
    dist = np.hypot(dx, dy)
    v = np.sqrt(2 * 12.009216 * dist) * speed
    return v * dx / dist, v * dy / dist


def shot_candidates(rng, stones, count_per_position):
    """Candidates where shots matter: half draws to points around the tee,
    half takeouts of a stone in play (draw weight times 1.05..1.35), as
    (position index, u, v, spin), u and v clipped to the search's window."""
    stones = np.asarray(stones, np.float32)
    pi = np.repeat(np.arange(len(stones)), count_per_position)
    n = len(pi)
    x = 2.375 + rng.normal(0, 0.9, n)
    y = 4.88 + rng.normal(0, 0.9, n)
    speed = np.ones(n)
    for i in np.nonzero(rng.random(n) < 0.5)[0]:
        present = np.nonzero(~((stones[pi[i], :, 0] == 0) & (stones[pi[i], :, 1] == 0)))[0]
        if len(present):
            x[i], y[i] = stones[pi[i], present[rng.integers(len(present))]]
            speed[i] = rng.uniform(1.05, 1.35)
    spin = rng.integers(0, 2, n)
    vx, vy = draw_velocity(x, y, spin, speed)
    u = np.clip((vx + 3.1) / 6.2, 0, 1).astype(np.float32)
    v = np.clip((vy + 33.7) / 7, 0, 1).astype(np.float32)
    return pi, u, v, spin


PLAY_AREA = (0.145, 4.605, 3.195, 11.135)  # x and y bounds, strict
STONE_DIAMETER = 0.29


def jittered(rng, stones, sigma):
    """A copy of every position with each stone in play moved by a normal
    deviate of `sigma` on each axis. A move that would leave the play area or
    overlap another stone is not made, so every copy is a legal position;
    absent stones stay absent. For the last shot, whose targets come from
    simulation alone, this gives more positions near those good play reaches
    at the price of the throws only."""
    out = np.array(stones, np.float32, copy=True)
    present = ~((out[:, :, 0] == 0) & (out[:, :, 1] == 0))
    x0, x1, y0, y1 = PLAY_AREA
    for k in range(out.shape[1]):
        moved = out[:, k] + rng.normal(0, sigma, (len(out), 2)).astype(np.float32)
        ok = present[:, k] & (moved[:, 0] > x0) & (moved[:, 0] < x1) & (moved[:, 1] > y0) & (moved[:, 1] < y1)
        others = np.delete(out, k, axis=1)
        others_present = np.delete(present, k, axis=1)
        gap = np.hypot(*(others - moved[:, None]).transpose(2, 0, 1))
        ok &= ~(others_present & (gap < STONE_DIAMETER)).any(1)
        out[ok, k] = moved[ok]
    return out
