"""generate.py on a LocalCluster of two workers, against the generator alone."""
import os
import subprocess
import sys

from conftest import REPOSITORY

GENERATE = REPOSITORY / "training" / "generate.py"
OPTIONS = ["--ends-per-shard", "1", "--seed", "21", "--policy", "heuristic:0.5,random:0.5"]


def run_generate(selfplay, out, *extra):
    return subprocess.run([sys.executable, str(GENERATE), "--shards", "3", "--out", str(out),
                           "--workers", "2", "--selfplay", str(selfplay), *OPTIONS, *extra],
                          capture_output=True, text=True, timeout=240)


def test_shards_equal_the_generator_alone_and_a_run_resumes(tmp_path, selfplay, generate_file):
    out = tmp_path / "run"
    done = run_generate(selfplay, out)
    assert done.returncode == 0, done.stderr
    alone = [generate_file(tmp_path / ("alone-%d.bin" % i), "--ends", "1", "--seed", "21",
                           "--shard", str(i), "--policy", "heuristic:0.5,random:0.5")
             for i in range(3)]
    shards = [out / ("shard-%05d.bin" % i) for i in range(3)]
    for shard, expected in zip(shards, alone):
        assert shard.read_bytes() == expected.read_bytes(), shard
    assert sorted(p.name for p in out.iterdir()) == [s.name for s in shards]

    kept = {s: os.stat(s).st_mtime_ns for s in (shards[0], shards[2])}
    shards[1].unlink()
    again = run_generate(selfplay, out)
    assert again.returncode == 0, again.stderr
    assert "2 of 3 shards already complete" in again.stderr
    assert shards[1].read_bytes() == alone[1].read_bytes()
    assert {s: os.stat(s).st_mtime_ns for s in kept} == kept


def test_a_task_whose_worker_dies_is_run_again(tmp_path, selfplay):
    # The first shard's generator kills the worker process that runs it;
    # the scheduler runs the task again (no --retries: only that can save it).
    mark = tmp_path / "killed-once"
    wrapper = tmp_path / "selfplay-killing-its-worker"
    wrapper.write_text('#!/bin/sh\nif [ ! -e "%s" ]; then touch "%s"; kill -9 "$PPID"; sleep 5; exit 1; fi\n'
                       'exec "%s" "$@"\n' % (mark, mark, selfplay))
    wrapper.chmod(0o755)
    out = tmp_path / "run"
    done = run_generate(wrapper, out, "--retries", "0")
    assert done.returncode == 0, done.stderr
    assert mark.exists()
    assert len(list(out.glob("shard-*.bin"))) == 3


def test_a_folder_of_another_run_is_not_mixed_into(tmp_path, selfplay, generate_file):
    out = tmp_path / "run"
    out.mkdir()
    generate_file(out / "shard-00000.bin", "--ends", "1", "--seed", "22", "--policy", "random")
    done = run_generate(selfplay, out)
    assert done.returncode == 1
    assert "made with other options (seed, policy)" in done.stderr
