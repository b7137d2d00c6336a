"""How well a network orders each position's candidates, by their targets.

    /usr/bin/python3 -m curling_training.ordering NET.txt --shot K --targets A.npz [B.npz ...] \\
        [--positions N] [--threads T]

(with `training/` on `sys.path`, or from `training/`). The target files are
the pipeline's for shot K, read as `finetune.py` reads them; `--positions`
keeps the first N positions. It prints the network's cross-entropy against
the targets next to the targets' own entropy, which no network gets below,
and, in points for the thrower by the targets, the mean over positions of
the candidate the network rates best, of the best candidate and of all of
them, with the mean rank correlation within a position. It also splits
the cross-entropy: with each position's mean target in place of the
network's own mean over that position's candidates (the outputs scaled
class by class by the ratio of the two), what is left is how well the
network tells one position's candidates apart, which is all the search's
choice depends on; beside it, the same mean target for every candidate,
which tells none apart.

The search picks by that same order among thousands of candidates, so on
the targets of positions a network did not learn from this is a check of
a fine-tune on such targets in seconds. Training on the search's own
picks teaches the top of those thousands, which plain candidates hardly
hold, so it can choose better and score worse here; the per-shot test
(`curling-eval`) throws the choices and stays the measure.
"""
import argparse
import sys

import numpy as np
import torch

from . import export, finetune, model, train


def order_stats(predicted, target, pi):
    """Per position (rows of one position in a row in `pi`): the mean target
    of the top-rated candidate, of the best one and of all of them, and the
    mean Spearman correlation of the two orders over positions where both
    spread. Ties in `predicted` go to the first candidate."""
    predicted, target, pi = np.asarray(predicted, float), np.asarray(target, float), np.asarray(pi)
    starts = np.flatnonzero(np.r_[True, pi[1:] != pi[:-1]])
    ends = np.r_[starts[1:], len(pi)]
    picked, best, mean, corr = [], [], [], []
    for a, b in zip(starts, ends):
        p, t = predicted[a:b], target[a:b]
        picked.append(t[np.argmax(p)])
        best.append(t.max())
        mean.append(t.mean())
        if p.std() > 0 and t.std() > 0:
            corr.append(np.corrcoef(_ranks(p), _ranks(t))[0, 1])
    return {"positions": len(starts), "picked": float(np.mean(picked)), "best": float(np.mean(best)),
            "mean": float(np.mean(mean)), "rank_correlation": float(np.mean(corr)) if corr else float("nan")}


def within_positions(probs, target, pi, eps=1e-7):
    """(cross-entropy within positions, cross-entropy of the position means).
    The first scales each candidate's outputs, class by class, by the
    targets' mean over its position's candidates divided by the network's
    mean there, and renormalises: what the network gets wrong about a
    position as a whole no longer counts, and what sets a candidate apart
    from the others of its position stays. The second rates every
    candidate by its position's mean target."""
    probs, target, pi = np.asarray(probs, float), np.asarray(target, float), np.asarray(pi)
    _, group = np.unique(pi, return_inverse=True)
    count = np.bincount(group)[:, None]

    def position_mean(x):
        total = np.zeros((count.shape[0], x.shape[1]))
        np.add.at(total, group, x)
        return (total / count)[group]

    mean_target = position_mean(target)
    moved = mean_target * probs / (position_mean(probs) + eps)
    moved /= moved.sum(1, keepdims=True) + eps
    return (float(-(target * np.log(moved + eps)).sum(1).mean()),
            float(-(target * np.log(mean_target + eps)).sum(1).mean()))


def _ranks(x):
    """Ranks with ties sharing their mean rank."""
    _, inverse, counts = np.unique(x, return_inverse=True, return_counts=True)
    first = np.cumsum(counts) - counts
    return (first + (counts - 1) / 2)[inverse]


def rate(net, data, shot):
    """The cross-entropy, the network's and the targets' points for the
    thrower, and the network's seven outputs, candidate by candidate in the
    set's order."""
    total, predicted, wanted, probs = 0.0, [], [], []
    net.eval()
    with torch.no_grad():
        for planes, local, values, target in data.batches(64):
            logits = net.forward_factored(net.stone_part(planes), local, values)
            total += float(train.soft_cross_entropy(logits, target)) * len(target)
            p = torch.softmax(logits, 1)
            probs.append(p.numpy())
            predicted.append(model.rating(p, shot).numpy() * 7)
            wanted.append(model.rating(target, shot).numpy() * 7)
    return (total / max(1, len(data.target)), np.concatenate(predicted), np.concatenate(wanted),
            np.concatenate(probs))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="curling_training.ordering", description=__doc__.split("\n\n")[0])
    parser.add_argument("net")
    parser.add_argument("--shot", type=int, required=True, choices=range(16), metavar="K")
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--positions", type=int, default=None)
    parser.add_argument("--threads", type=int, default=None)
    args = parser.parse_args(argv)
    if args.positions is not None and args.positions < 1:
        parser.error("--positions must be positive")
    if args.threads:
        torch.set_num_threads(args.threads)
    try:
        net = export.read_description(args.net, export.arch_of_description(args.net))
        data = finetune.load_targets(args.targets)
    except (OSError, ValueError, KeyError) as e:
        print(f"curling_training.ordering: {e}", file=sys.stderr)
        return 1
    if args.positions is not None and args.positions < len(data.stones):
        keep = np.zeros(len(data.stones), bool)
        keep[: args.positions] = True
        data = data.subset(keep)
    if len(data.target) == 0:
        print("curling_training.ordering: no candidates in the target files", file=sys.stderr)
        return 1
    ce, predicted, wanted, probs = rate(net, data, args.shot)
    s = order_stats(predicted, wanted, data.pi)
    within, means = within_positions(probs, data.target, data.pi)
    print(f"{s['positions']} positions, {len(data.target)} candidates")
    print(f"cross-entropy {ce:.4f} (the targets' own entropy {max(0.0, train.target_entropy(data)):.4f})")
    print(f"within positions {within:.4f} (each position's mean target for every candidate {means:.4f})")
    print(f"points for the thrower: the network's pick {s['picked']:+.3f}, the best candidate {s['best']:+.3f}, "
          f"all candidates {s['mean']:+.3f}")
    print(f"rank correlation within a position {s['rank_correlation']:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
