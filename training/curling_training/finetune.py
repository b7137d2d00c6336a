"""Trains one shipped network on from its weights, on target files of its shot.

    /usr/bin/python3 -m curling_training.finetune --shot K --start NET.txt --targets A.npz [B.npz ...] \\
        --out OUT.txt [--epochs 3] [--lr 1e-3] [--rank-weight 1] [--rank-temperature 0.3] \\
        [--threads T] [--checkpoint FILE] [--seed 2]

(with `training/` on `sys.path`, or from `training/`). The target files are
the pipeline's (`targets/shotKK*.npz` of a run); files in a row on the same
positions share them (a shot's targets and its rounds of own picks), and
each new run of positions is added to the set. Whole positions are held out
for validation (5%); the loss is the cross-entropy plus, with a positive
`--rank-weight`, the ranking term within each position's candidates
(`train.rank_loss`). `--checkpoint` makes a stopped run resume. OUT gets the
fewest decimals that keep the outputs within 1e-5.
"""
import argparse
import sys

import numpy as np
import torch

from . import export, pipeline, train


def load_targets(paths):
    """One CandidateSet of target files on one or more sets of positions."""
    runs = []
    for path in paths:
        d = np.load(path)
        if runs and np.array_equal(d["stones"], runs[-1][0]["stones"]):
            runs[-1].append(d)
        else:
            runs.append([d])
    stones, cols, offset = [], {k: [] for k in ("pi", "u", "v", "spin", "target")}, 0
    for run in runs:
        stones.append(run[0]["stones"])
        for d in run:
            cols["pi"].append(d["pi"] + offset)
            for k in ("u", "v", "spin", "target"):
                cols[k].append(d[k])
        offset += len(run[0]["stones"])
    return train.CandidateSet(np.concatenate(stones), *(np.concatenate(cols[k]) for k in ("pi", "u", "v", "spin",
                                                                                            "target")))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="curling_training.finetune", description=__doc__.split("\n\n")[0])
    parser.add_argument("--shot", type=int, required=True, choices=range(16), metavar="K")
    parser.add_argument("--start", required=True)
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--epochs", type=int, default=3)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--rank-weight", type=float, default=1.0)
    parser.add_argument("--rank-temperature", type=float, default=0.3)
    parser.add_argument("--threads", type=int, default=None)
    parser.add_argument("--checkpoint", default=None)
    parser.add_argument("--seed", type=int, default=2)
    args = parser.parse_args(argv)
    if args.epochs < 1 or args.lr <= 0 or args.rank_weight < 0 or args.rank_temperature <= 0:
        parser.error("--epochs, --lr and --rank-temperature must be positive, --rank-weight not negative")
    if args.threads:
        torch.set_num_threads(args.threads)
    try:
        net = export.read_description(args.start, export.arch_of_description(args.start))
        data = load_targets(args.targets)
    except (OSError, ValueError, KeyError) as e:
        print(f"curling_training.finetune: {e}", file=sys.stderr)
        return 1
    train_set, val_set = data.split(0.05, args.seed)
    print(f"{len(train_set.target)} candidates to train on, {len(val_set.target)} held out; "
          f"validation loss at the start {train.evaluate(net, val_set):.4f}", flush=True)
    rank = pipeline.rank_term(args.shot, args.rank_weight, args.rank_temperature) if args.rank_weight > 0 else None
    train.train(net, train_set, val_set, args.epochs, checkpoint=args.checkpoint, lr=args.lr, seed=args.seed,
                rank=rank, log=lambda msg: print(msg, flush=True))
    decimals = export.fewest_decimals(net, pipeline.sample_planes(data, args.seed), 1e-5)
    export.write_description(net, args.out, decimals)
    print(f"{args.out}: {decimals} decimals", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
