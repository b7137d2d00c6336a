#!/usr/bin/python3
"""Runs the training pipeline: self-play, targets, sixteen networks.

  /usr/bin/python3 training/train.py --run DIR [--quick] [--previous NETS]
      [--threads T] [--workers W | --scheduler ADDRESS] [--ship DIR]

Every stage resumes from where a stopped run left off. --quick is a tiny
configuration that checks the pipeline end to end in a couple of minutes.
--previous makes a next generation: self-play with the networks in NETS,
and every network starts from the one of its shot there.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from curling_training import pipeline  # noqa: E402


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--run", required=True, help="run folder (created; resumed when it exists)")
    p.add_argument("--quick", action="store_true", help="tiny data and network, for checking the pipeline")
    p.add_argument("--threads", type=int, help="threads for self-play targets (default: cores)")
    p.add_argument("--train-threads", type=int, help="PyTorch threads for training (default: at most 6)")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, help="self-play worker processes on this machine")
    where.add_argument("--scheduler", metavar="ADDRESS", help="self-play on this Dask cluster")
    p.add_argument("--previous", metavar="NETS", help="a next generation from the sixteen networks in NETS")
    p.add_argument("--ship", metavar="DIR", help="copy the sixteen networks to DIR at the end")
    args = p.parse_args()
    pipeline.stop_on_term()
    if args.previous:
        config = pipeline.QUICK_NEXT if args.quick else pipeline.NEXT
    else:
        config = pipeline.QUICK if args.quick else pipeline.FULL
    run = pipeline.Pipeline(args.run, config, threads=args.threads, workers=args.workers, scheduler=args.scheduler,
                            train_threads=args.train_threads, previous=args.previous)
    run.run()
    if args.ship:
        pipeline.ship(args.run, args.ship)
        print(f"networks copied to {args.ship}")


if __name__ == "__main__":
    main()
