#!/usr/bin/python3
"""Runs curling-selfplay shards as Dask tasks: on a LocalCluster of this
machine, or on a cluster started elsewhere (--scheduler ADDRESS).

Shard i is `curling-selfplay generate --shard i` with the run's options and
lands as DIR/shard-IIIII.bin, byte for byte what the generator writes alone.
Shards already complete in DIR are skipped, so a stopped run resumes.
"""

import argparse
import hashlib
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from curling_training import records  # noqa: E402

REPOSITORY = Path(__file__).resolve().parent.parent
DEFAULT_SELFPLAY = REPOSITORY / "build" / "bin" / "curling-selfplay"
DEFAULT_POLICY = "heuristic:0.75,random:0.25"


def shard_path(out_dir, shard):
    return Path(out_dir) / ("shard-%05d.bin" % shard)


def generator_command(selfplay, args, shard, out_file):
    return [
        str(selfplay), "generate",
        "--out", str(out_file),
        "--ends", str(args.ends_per_shard),
        "--seed", str(args.seed),
        "--shard", str(shard),
        "--threads", str(args.threads_per_shard),
        "--policy", args.policy,
        "--noise", repr(args.noise[0]), repr(args.noise[1]),
        "--free-guard", str(args.free_guard),
    ]


def run_shard(command):
    """Runs on a worker: the generator into a scratch folder of the worker's
    machine; returns the file's bytes, so that workers need no shared disk."""
    import subprocess
    import tempfile

    with tempfile.TemporaryDirectory(prefix="selfplay-") as scratch:
        out_file = os.path.join(scratch, "shard.bin")
        command = [out_file if part == "{out}" else part for part in command]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("%s exited with %d: %s"
                               % (command[0], done.returncode, done.stderr.strip()))
        with open(out_file, "rb") as f:
            return f.read()


def shard_state(path, args, shard):
    """("missing" | "complete" | "damaged" | "foreign", message) for the
    shard file at `path`; "foreign" is a good file made with other options."""
    if not path.exists():
        return "missing", ""
    try:
        h = records.read_header(path)
    except records.RecordFileError as e:
        return "damaged", str(e)
    expected = {
        "seed": args.seed, "shard": shard, "ends": args.ends_per_shard, "policy": args.policy,
        "free_guard": args.free_guard,
        "sigma1": float(records.np.float32(args.noise[0])),
        "sigma2": float(records.np.float32(args.noise[1])),
    }
    differ = [k for k, v in expected.items() if h[k] != v]
    if differ:
        return "foreign", "%s was made with other options (%s)" % (path, ", ".join(differ))
    return "complete", ""


def write_atomically(path, data):
    temp = path.with_name(path.name + ".part-%d" % os.getpid())
    with open(temp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--shards", type=int, required=True, help="number of shards K (0..K-1)")
    p.add_argument("--ends-per-shard", type=int, required=True, help="ends in each shard")
    p.add_argument("--seed", type=int, required=True, help="the run's seed")
    p.add_argument("--out", required=True, help="folder of the shard files (created)")
    p.add_argument("--policy", default=DEFAULT_POLICY, help="policy MIX (default %(default)s)")
    p.add_argument("--noise", type=float, nargs=2, default=[0.0725, 0.29], metavar=("S1", "S2"))
    p.add_argument("--free-guard", type=int, default=5)
    p.add_argument("--threads-per-shard", type=int, default=1,
                   help="generator threads of one task (default %(default)s)")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, help="LocalCluster worker processes (default: cores)")
    where.add_argument("--scheduler", metavar="ADDRESS", help="an existing cluster's scheduler")
    p.add_argument("--retries", type=int, default=2,
                   help="reruns of a shard whose generator failed (default %(default)s)")
    p.add_argument("--selfplay", default=str(DEFAULT_SELFPLAY),
                   help="curling-selfplay on the workers (default %(default)s)")
    args = p.parse_args(argv)
    if args.shards < 1 or args.ends_per_shard < 1 or args.threads_per_shard < 1 or args.retries < 0:
        p.error("--shards, --ends-per-shard and --threads-per-shard must be positive, --retries not negative")
    if args.workers is not None and args.workers < 1:
        p.error("--workers must be positive")
    if args.seed < 0 or args.seed >= 2**64:
        p.error("--seed must be from 0 to 2^64-1")
    return args


def main(argv=None):
    args = parse_args(argv)
    out_dir = Path(args.out)
    out_dir.mkdir(parents=True, exist_ok=True)

    todo = []
    for shard in range(args.shards):
        state, message = shard_state(shard_path(out_dir, shard), args, shard)
        if state == "complete":
            continue
        if state == "foreign":
            print("generate.py: %s; choose another --out" % message, file=sys.stderr)
            return 1
        if state == "damaged":
            print("generate.py: %s; making it again" % message, file=sys.stderr)
        todo.append(shard)
    done_before = args.shards - len(todo)
    print("generate.py: %d of %d shards already complete in %s" % (done_before, args.shards, out_dir),
          file=sys.stderr)
    if not todo:
        return 0
    if args.scheduler is None and not os.access(args.selfplay, os.X_OK):
        print("generate.py: %s is not an executable; build it or give --selfplay" % args.selfplay,
              file=sys.stderr)
        return 1

    from dask.distributed import Client, LocalCluster, as_completed
    from tqdm import tqdm

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        workers = args.workers or max(1, (os.cpu_count() or 1) // args.threads_per_shard)
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    failed = 0
    try:
        # A task whose worker dies is rescheduled by the scheduler itself (up
        # to distributed.scheduler.allowed-failures times); `retries` also
        # reruns a shard whose generator failed.
        futures = {}
        for shard in todo:
            command = generator_command(args.selfplay, args, shard, "{out}")
            # Named by the command, so that runs sharing a scheduler never
            # mix up their shards.
            digest = hashlib.sha1(repr(command).encode()).hexdigest()[:16]
            future = client.submit(run_shard, command, key="selfplay-shard-%05d-%s" % (shard, digest),
                                   retries=args.retries, pure=False)
            futures[future] = shard
        start = time.monotonic()
        written = 0
        bar = tqdm(total=args.shards, initial=done_before, unit="shard", file=sys.stderr)
        for future in as_completed(futures):
            shard = futures[future]
            try:
                data = future.result()
            except Exception as e:  # the task's own error, or the cluster's
                failed += 1
                bar.write("generate.py: shard %d failed: %s" % (shard, e))
                continue
            write_atomically(shard_path(out_dir, shard), data)
            future.release()
            written += (len(data) - records.HEADER_SIZE) // records.RECORD_DTYPE.itemsize
            bar.set_postfix_str("%.0f records/s" % (written / max(time.monotonic() - start, 1e-9)))
            bar.update(1)
        bar.close()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if failed:
        print("generate.py: %d shards failed; run again to retry them" % failed, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
