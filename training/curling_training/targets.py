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


def soft_last(scores):
    """Class distribution of the throws' final scores: (N, K) -> (N, 7)."""
    labels = label_of(scores)
    t = np.zeros((labels.shape[0], 7), np.float32)
    for k in range(labels.shape[1]):
        t[np.arange(labels.shape[0]), labels[:, k]] += 1
    return t / labels.shape[1]
