"""Trains one network on candidate targets, grouped by position.

A data set holds positions (P, 16, 2), and per candidate its position index,
(u, v, spin) and a target distribution over the seven classes. Batches take
whole positions with all their candidates, so the first layer's stone part is
computed once per position. Validation holds out whole positions.
"""
import math
import os
import time
import warnings

import numpy as np
import torch
import torch.nn.functional as F

from . import encoder
from .model import CurlingNet, expected_points


class CandidateSet:
    def __init__(self, stones, pi, u, v, spin, target):
        self.stones = np.asarray(stones, np.float32)
        self.pi = np.asarray(pi, np.int64)
        self.values = encoder.shot_values(u, v, spin)
        self.target = np.asarray(target, np.float32)
        order = np.argsort(self.pi, kind="stable")
        self.pi, self.values, self.target = self.pi[order], self.values[order], self.target[order]
        self.starts = np.searchsorted(self.pi, np.arange(len(self.stones) + 1))
        self._planes = None

    @classmethod
    def load(cls, path):
        d = np.load(path)
        return cls(d["stones"], d["pi"], d["u"], d["v"], d["spin"], d["target"])

    @classmethod
    def load_many(cls, paths):
        """Candidates of several target files on the same positions."""
        d = [np.load(p) for p in paths]
        for other in d[1:]:
            if other["stones"].shape != d[0]["stones"].shape or not np.array_equal(other["stones"], d[0]["stones"]):
                raise ValueError("target files on different positions")
        return cls(d[0]["stones"], *(np.concatenate([x[k] for x in d]) for k in ("pi", "u", "v", "spin", "target")))

    def planes(self):
        if self._planes is None:
            self._planes = encoder.stone_planes(self.stones)
        return self._planes

    def split(self, val_fraction, seed):
        """Holds out whole positions; with too few positions for that (every
        end starts from the empty sheet), candidates of each position."""
        rng = np.random.default_rng(seed)
        if len(self.stones) >= 20:
            is_val = rng.random(len(self.stones)) < val_fraction
            return self.subset(~is_val), self.subset(is_val)
        is_val = rng.random(len(self.pi)) < val_fraction
        return self.rows(~is_val), self.rows(is_val)

    def rows(self, keep):
        out = CandidateSet.__new__(CandidateSet)
        out.stones, out.pi, out.values, out.target = self.stones, self.pi[keep], self.values[keep], self.target[keep]
        out.starts = np.searchsorted(out.pi, np.arange(len(out.stones) + 1))
        out._planes = None
        return out

    def subset(self, keep):
        idx = np.nonzero(keep)[0]
        remap = -np.ones(len(self.stones), np.int64)
        remap[idx] = np.arange(len(idx))
        sel = keep[self.pi]
        out = CandidateSet.__new__(CandidateSet)
        out.stones = self.stones[idx]
        out.pi = remap[self.pi[sel]]
        out.values, out.target = self.values[sel], self.target[sel]
        out.starts = np.searchsorted(out.pi, np.arange(len(out.stones) + 1))
        out._planes = None
        return out

    def batch_count(self, positions_per_batch, max_candidates=2048, order=None):
        """How many batches `batches` yields with that order of the positions
        (their own by default). The count depends on the order: a group of
        positions without candidates yields none, a large group several."""
        sizes = np.diff(self.starts)
        if order is not None:
            sizes = sizes[order]
        return int(sum(-(-int(sizes[a:a + positions_per_batch].sum()) // max_candidates)
                       for a in range(0, len(sizes), positions_per_batch)))

    def batches(self, positions_per_batch, rng=None, max_candidates=2048, order=None):
        """Whole positions with their candidates, `positions_per_batch` at a
        time in `order` (a permutation drawn from `rng` when not given); a
        batch holds at most `max_candidates`, so a group of many is cut into
        pieces."""
        if order is None:
            order = np.arange(len(self.stones)) if rng is None else rng.permutation(len(self.stones))
        planes = self.planes()
        for a in range(0, len(order), positions_per_batch):
            pos = order[a:a + positions_per_batch]
            rows = np.concatenate([np.arange(self.starts[p], self.starts[p + 1]) for p in pos])
            local = np.repeat(np.arange(len(pos)), self.starts[pos + 1] - self.starts[pos])
            if rng is not None and len(rows) > max_candidates:
                shuffle = rng.permutation(len(rows))
                rows, local = rows[shuffle], local[shuffle]
            for b in range(0, len(rows), max_candidates):
                r, loc = rows[b:b + max_candidates], local[b:b + max_candidates]
                yield (torch.from_numpy(planes[pos]), torch.from_numpy(loc), torch.from_numpy(self.values[r]),
                       torch.from_numpy(self.target[r]))


def soft_cross_entropy(logits, target):
    return -(target * F.log_softmax(logits, 1)).sum(1).mean()


def _log_softmax_by_group(x, group, groups):
    # The per-position maximum keeps the softmax finite at any temperature;
    # torch's scatter_reduce, which takes it, warns that its API may change.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        top = torch.full((groups,), -torch.inf, dtype=x.dtype).scatter_reduce(0, group, x, "amax")
    z = x - top[group]
    return z - torch.log(torch.zeros(groups, dtype=x.dtype).index_add(0, group, z.exp()))[group]


def rank_loss(logits, target, group, groups, side, temperature):
    """How far a position's candidates are ordered unlike their targets:
    per position, KL(target || predicted) between the softmax over its
    candidates of the target's points and that of the predicted points,
    both for the thrower (`side` +1 for even shot numbers, -1 for odd) and
    divided by `temperature` points.
    It sees only differences between one position's candidates, which are
    all that the search's choice depends on; the cross-entropy spends most of
    its effort on what a position is worth whatever the shot."""
    predicted = side * expected_points(F.softmax(logits, 1)) / temperature
    wanted = side * expected_points(target) / temperature
    log_q = _log_softmax_by_group(wanted, group, groups)
    log_p = _log_softmax_by_group(predicted, group, groups)
    per_position = torch.zeros(groups, dtype=logits.dtype).index_add(0, group, log_q.exp() * (log_q - log_p))
    return per_position.sum() / max(1, int(torch.unique(group).numel()))


def target_entropy(data):
    t = data.target
    return float(-(t * np.log(np.clip(t, 1e-12, 1))).sum(1).mean())


def evaluate(net, data, positions_per_batch=64):
    net.eval()
    total, count = 0.0, 0
    with torch.no_grad():
        for planes, local, values, target in data.batches(positions_per_batch):
            logits = net.forward_factored(net.stone_part(planes), local, values)
            total += float(soft_cross_entropy(logits, target)) * len(target)
            count += len(target)
    net.train()
    return total / max(count, 1)


def train(net, train_set, val_set, epochs, checkpoint=None, lr=2e-3, positions_per_batch=16, seed=0, log=print,
          weight_decay=1e-5, rank=None):
    """Adam with a cosine schedule; resumes from `checkpoint` when it exists.
    With `rank` {"weight", "temperature", "side"}, the loss adds `rank_loss`
    times its weight. Returns the history [(epoch, train loss, val loss)],
    both losses the cross-entropy."""
    opt = torch.optim.Adam(net.parameters(), lr=lr, weight_decay=weight_decay)
    # Every epoch's order is fixed up front, so that the schedule knows its
    # exact number of steps and a resumed run takes the same orders.
    orders = [np.random.default_rng([seed, epoch]).permutation(len(train_set.stones)) for epoch in range(epochs)]
    steps = sum(train_set.batch_count(positions_per_batch, order=order) for order in orders)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=max(1, steps), pct_start=0.1)
    history, start = [], 0
    if checkpoint and os.path.exists(checkpoint):
        state = torch.load(checkpoint)
        net.load_state_dict(state["net"])
        opt.load_state_dict(state["opt"])
        sched.load_state_dict(state["sched"])
        history, start = state["history"], state["epoch"]
    for epoch in range(start, epochs):
        t0, total, count = time.time(), 0.0, 0
        rng = np.random.default_rng([seed, epoch, 1])
        for planes, local, values, target in train_set.batches(positions_per_batch, rng, order=orders[epoch]):
            logits = net.forward_factored(net.stone_part(planes), local, values)
            loss = soft_cross_entropy(logits, target)
            total += float(loss) * len(target)
            if rank:
                loss = loss + rank["weight"] * rank_loss(logits, target, local, len(planes), rank["side"],
                                                         rank["temperature"])
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            count += len(target)
        val = evaluate(net, val_set) if val_set is not None and len(val_set.target) else float("nan")
        history.append((epoch + 1, total / max(count, 1), val))
        log(f"epoch {epoch + 1}/{epochs}: train {total / max(count, 1):.4f} val {val:.4f} "
            f"({count / (time.time() - t0):.0f} samples/s)")
        if checkpoint:
            tmp = checkpoint + ".part"
            torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "sched": sched.state_dict(),
                        "history": history, "epoch": epoch + 1, "arch": net.arch}, tmp)
            os.replace(tmp, checkpoint)
    return history
