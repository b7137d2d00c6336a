"""Moving a trained network into another architecture.

A network trained over several rounds knows more than any one target file
teaches: trained from random weights on a million candidates, the last
shot's architecture stays far behind the shipped network 16. A network of a
new architecture can learn from the shipped one instead, on targets that
are the old network's own outputs (`targets`), cheap to make for any number
of positions and candidates, beside the simulator's targets.

`split-pool` turns a network of the last shot's shape (convolution, ReLU,
4x4 pooling, 1x1 convolution, ReLU, ...) into one whose 1x1 convolution and
ReLU run between two 2x2 poolings: the same 15 x 7 windows in the end, but
the planes are mixed at twice the resolution, before the pooling drops where
in its window a stone lies. The weights are copied; the outputs change (a
maximum of sums is not a sum of maxima), so it needs training after.

    /usr/bin/python3 -m curling_training.distill split-pool IN.txt OUT.txt
    /usr/bin/python3 -m curling_training.distill targets NET.txt IN.npz OUT.npz [--extra 32] [--seed 5] [--threads T]

(with `training/` on `sys.path`, or from `training/`). `targets` writes
IN's positions and candidates, then EXTRA candidates per position drawn
uniformly as the search draws them, each with NET's seven outputs as its
target; `finetune.py` reads OUT beside IN.
"""
import argparse
import copy
import sys

import numpy as np
import torch

from . import export, model, ordering, pipeline, soup, targets, train


def split_pool(net):
    """A new CurlingNet: `net`'s 4x4 pooling after the first convolution as
    2x2, its 1x1 convolution and ReLU after that, then another 2x2 pooling."""
    arch = copy.deepcopy(net.arch)
    types = [layer["type"] for layer in arch[:5]]
    if (types != ["conv", "relu", "pool", "conv", "relu"] or model.kernel(arch[2]) != (4, 4) or arch[2]["s"] != 4
            or model.border(arch[2]) != (0, 0) or model.kernel(arch[3]) != (1, 1)
            or model.border(arch[3]) != (0, 0)):
        raise ValueError("not a network of convolution, ReLU, 4x4 pooling, 1x1 convolution and ReLU")
    half = {"type": "pool", "k": 2, "s": 2, "p": 0}
    split = model.CurlingNet(arch[:2] + [half] + arch[3:5] + [dict(half)] + arch[5:])
    if split.shapes[5][1][1:] != net.shapes[2][1][1:]:
        raise ValueError("the split poolings do not end on the same grid")
    with torch.no_grad():
        old = [m for m in net.params if hasattr(m, "weight")]
        new = [m for m in split.params if hasattr(m, "weight")]
        for a, b in zip(old, new):
            b.weight.copy_(a.weight)
            b.bias.copy_(a.bias)
    return split


def teacher_targets(net, stones, pi, u, v, spin, extra, seed):
    """(pi, u, v, spin, target): the given candidates, then `extra` uniform
    ones per position, each with `net`'s output distribution as target."""
    more = targets.draw_candidates(np.random.default_rng(seed), len(stones) * extra, focus=0.0)
    pi = np.concatenate([np.asarray(pi, np.int64), np.repeat(np.arange(len(stones)), extra)])
    u, v, spin = [np.concatenate([np.asarray(given, new.dtype), new]) for given, new in zip((u, v, spin), more)]
    data = train.CandidateSet(stones, pi, u, v, spin, np.zeros((len(pi), 7), np.float32))
    target = np.empty((len(pi), 7), np.float32)
    # The set holds its candidates sorted by position, stably; so do the outputs.
    target[np.argsort(pi, kind="stable")] = ordering.rate(net, data, 0)[3]
    return pi, u, v, spin, target


def main(argv=None):
    parser = argparse.ArgumentParser(prog="curling_training.distill", description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("split-pool")
    p.add_argument("net")
    p.add_argument("out")
    p = sub.add_parser("targets")
    p.add_argument("net")
    p.add_argument("targets")
    p.add_argument("out")
    p.add_argument("--extra", type=int, default=32)
    p.add_argument("--seed", type=int, default=5)
    p.add_argument("--threads", type=int, default=None)
    args = parser.parse_args(argv)
    try:
        net = export.read_description(args.net, export.arch_of_description(args.net))
        if args.command == "split-pool":
            split = split_pool(net)
            decimals = export.fewest_decimals(split, soup.random_planes(64, 0), 1e-5)
            export.write_description(split, args.out, decimals)
            print(f"{args.out}: {len(split.arch)} layers, {decimals} decimals")
            return 0
        if args.extra < 0:
            raise ValueError("--extra must not be negative")
        if args.threads:
            torch.set_num_threads(args.threads)
        d = np.load(args.targets)
        pi, u, v, spin, target = teacher_targets(net, d["stones"], d["pi"], d["u"], d["v"], d["spin"], args.extra,
                                                 args.seed)
    except (OSError, ValueError, KeyError) as e:
        print(f"curling_training.distill: {e}", file=sys.stderr)
        return 1
    # No next network predicts these targets: the column of its points is zero.
    rows = np.hstack([target, np.zeros((len(pi), 1), np.float32)])
    pipeline._save_targets(args.out, d["stones"], pi, u, v, spin, rows)
    print(f"{args.out}: {len(pi)} candidates on {len(d['stones'])} positions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
