"""A network's own ratings, moved to another target and learned back.

A next generation that values ends by their worth in the match
(`with_hammer_cost`) keeps the previous generation's last-shot networks,
whose targets cost the most to make, but their outputs are the end's score.
The previous network rates candidates on the run's positions, its outputs
moved by `with_hammer_cost` are the targets, and a copy of it trains on
them: no throws, and what it learned from its own picks stays.
"""
import numpy as np
import torch

from . import train
from .targets import with_hammer_cost


def teacher_targets(net, data, positions_per_batch=64):
    """The network's output distributions (N, 7) on the candidates of
    `data`, in its order."""
    net.eval()
    out = []
    with torch.no_grad():
        for planes, local, values, _ in data.batches(positions_per_batch):
            out.append(torch.softmax(net.forward_factored(net.stone_part(planes), local, values), 1).numpy())
    net.train()
    return np.concatenate(out) if out else np.zeros((0, 7), np.float32)


def moved_targets(net, stones, pi, u, v, spin):
    """The network's own outputs on candidates (pi, u, v, spin) of `stones`,
    moved by `with_hammer_cost`, in the candidates' order."""
    pi = np.asarray(pi, np.int64)
    data = train.CandidateSet(stones, pi, u, v, spin, np.zeros((len(pi), 7), np.float32))
    out = np.empty((len(pi), 7), np.float32)
    # The set holds its candidates grouped by position.
    out[np.argsort(pi, kind="stable")] = with_hammer_cost(teacher_targets(net, data))
    return out
