"""The batched search, curling-targets and the pipeline, on small networks."""
import json
import os
import subprocess
import sys

import numpy as np
import pytest
import torch
from conftest import REPO, program

from curling_training import export, model, search, targets

CURLING_NET = program("curling-net", "CURLING_NET")
CURLING_TARGETS = program("curling-targets", "CURLING_TARGETS")


def house_position(rng, count):
    stones = np.zeros((16, 2), np.float32)
    for k in range(count):
        stones[k] = [rng.uniform(1.0, 3.7), rng.uniform(3.5, 7.5)]
    return stones


@pytest.fixture(scope="module")
def tiny_net(tmp_path_factory):
    torch.manual_seed(5)
    net = model.CurlingNet(model.TINY_ARCH)
    net.eval()
    path = tmp_path_factory.mktemp("net") / "16net.txt"
    export.write_description(net, path, decimals=10)
    return net, str(path)


@pytest.mark.parametrize("shot_num,samples,seed", [(15, 40, 7), (14, 25, 12345), (3, 1, 0)])
def test_batched_search_plays_the_players_shot(tiny_net, shot_num, samples, seed):
    net, path = tiny_net
    stones = house_position(np.random.default_rng(seed), 6)
    mine = search.search(net, stones[None], shot_num, samples, [seed])
    arg = " ".join("%.9g" % x for x in stones.reshape(-1))
    out = subprocess.run([CURLING_NET, "search", path, "--shot-num", str(shot_num), "--stones", arg,
                          "--samples", str(samples), "--seed", str(seed)], check=True, capture_output=True,
                         text=True).stdout.split("\n")
    u, v = np.float32(mine["u"][0]), np.float32(mine["v"][0])
    vx = u * np.float32(6.2) - np.float32(3.1)
    vy = v * np.float32(7) - np.float32(33.7)
    assert out[0] == "BESTSHOT %f %f %d" % (vx, vy, mine["spin"][0])
    assert abs(float(out[1]) - mine["score"][0]) < 1e-5


def write_jobs(path, stones, shot_num, u, v, spin):
    jobs = np.zeros((len(u), 36), np.float32)
    jobs[:, :32] = np.asarray(stones, np.float32).reshape(-1, 32)
    jobs[:, 32], jobs[:, 33], jobs[:, 34], jobs[:, 35] = u, v, spin, shot_num
    jobs.tofile(path)


def run_targets(tmp_path, stones, shot_num, u, v, spin, *args):
    jobs, out = tmp_path / "jobs.f32", tmp_path / "out.f32"
    write_jobs(jobs, stones, shot_num, u, v, spin)
    subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(out)] + list(args), check=True)
    return np.fromfile(out, np.float32).reshape(len(u), -1)


def candidates(rng, n):
    return targets.draw_candidates(rng, n, focus=0.7)


def test_last_shot_targets_without_noise_are_one_hot(tmp_path):
    rng = np.random.default_rng(1)
    stones = np.stack([house_position(rng, 15) for _ in range(12)])
    u, v, spin = candidates(rng, 12)
    rows = run_targets(tmp_path, stones, 15, u, v, spin, "--throws", "5", "--noise", "0", "0")
    t = rows[:, :7]
    assert np.allclose(t.max(1), 1.0) and np.allclose(t.sum(1), 1.0)
    # The class is the one of the thrown position's score.
    _, _, score = targets.throw(stones, 15, u, v, spin, 1, seed=0, noise=(0, 0), binary=CURLING_TARGETS)
    assert np.array_equal(t.argmax(1), targets.label_of(score[:, 0]))


def test_targets_do_not_depend_on_threads(tmp_path, tiny_net):
    _, path = tiny_net
    rng = np.random.default_rng(2)
    stones = np.repeat(np.stack([house_position(rng, 14) for _ in range(5)]), 8, axis=0)
    u, v, spin = candidates(rng, 40)
    a = run_targets(tmp_path, stones, 14, u, v, spin, "--throws", "3", "--next-net", path, "--samples", "6",
                    "--threads", "1", "--seed", "9")
    b = run_targets(tmp_path, stones, 14, u, v, spin, "--throws", "3", "--next-net", path, "--samples", "6",
                    "--threads", "3", "--seed", "9")
    assert np.array_equal(a, b)


def position_seed(seed, after):
    """The next search's seed for a position, as curling-targets derives it."""
    h = 1469598103934665603 ^ seed
    for byte in np.asarray(after, np.float32).tobytes():
        h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return (h ^ (h >> 32)) & 0xFFFFFFFF


def test_shot_14_target_is_the_next_networks_choice_averaged(tmp_path, tiny_net):
    net, path = tiny_net
    rng = np.random.default_rng(3)
    stones = np.stack([house_position(rng, 14) for _ in range(4)])
    u, v, spin = candidates(rng, 4)
    throws, samples, seed = 3, 10, 21
    rows = run_targets(tmp_path, stones, 14, u, v, spin, "--throws", str(throws), "--next-net", path,
                       "--samples", str(samples), "--seed", str(seed))
    after, _, _ = targets.throw(stones, 14, u, v, spin, throws, seed=seed, binary=CURLING_TARGETS)
    flat = after.reshape(-1, 16, 2)
    seeds = [position_seed(seed, p) for p in flat]
    chosen = search.search(net, flat, 15, samples, seeds)
    expected = chosen["outputs"].reshape(4, throws, 7).mean(1)
    assert np.abs(rows[:, :7] - expected).max() < 1e-5
    points = (chosen["outputs"] * np.arange(-3, 4)).sum(1).reshape(4, throws).mean(1)
    assert np.abs(rows[:, 7] - points).max() < 1e-4


@pytest.mark.parametrize("shot_num", [15, 6])
def test_picks_are_the_networks_best_rated_candidates(tmp_path, tiny_net, shot_num):
    net, path = tiny_net
    rng = np.random.default_rng(4)
    stones = np.stack([house_position(rng, shot_num) for _ in range(3)])
    zeros = np.zeros(3, np.float32)
    samples = 20

    def picks(keep, threads="1"):
        rows = run_targets(tmp_path, stones, shot_num, zeros, zeros, zeros, "--picks", str(keep), "--search-net",
                           path, "--samples", str(samples), "--seed", "8", "--threads", threads)
        return rows.reshape(3, keep, 4)

    every = picks(2 * samples)
    # Every drawn candidate, samples of each spin, best rated first ...
    assert (every[:, :, 2] == 0).sum(1).tolist() == [samples] * 3
    assert np.all(np.diff(every[:, :, 3], axis=1) <= 0)
    # ... rated as the network rates them from the thrower's side ...
    index = np.repeat(np.arange(3), 2 * samples)
    flat = every.reshape(-1, 4)
    outputs = search.candidate_outputs(net, stones, flat[:, 0], flat[:, 1], flat[:, 2].astype(np.int64), index)
    assert np.abs(search.ratings_from_outputs(outputs, shot_num) - flat[:, 3]).max() < 1e-5
    # ... of which fewer picks are the first, whatever the threads.
    assert np.array_equal(picks(3, threads="3"), every[:, :3])


def test_heuristic_picks_are_its_shot_and_throws_of_it(tmp_path):
    rng = np.random.default_rng(5)
    stones = np.stack([house_position(rng, 14) for _ in range(4)])
    zeros = np.zeros(4, np.float32)

    def picks(*args):
        rows = run_targets(tmp_path, stones, 14, zeros, zeros, zeros, "--heuristic-picks", "6", "--seed", "3", *args)
        return rows.reshape(4, 6, 4)

    noisy, still = picks("--threads", "2"), picks("--noise", "0", "0")
    assert np.array_equal(noisy, picks("--threads", "1"))
    # Without noise every throw of the shot is the shot itself ...
    assert np.allclose(still, np.repeat(still[:, :1], 6, axis=1), atol=1e-5)
    assert np.array_equal(still[:, 0], noisy[:, 0])
    # ... and with it the throws scatter around it, on its spin.
    spread = np.abs(noisy[:, 1:, :2] - noisy[:, :1, :2])
    assert spread.max() > 0 and spread[:, :, 0].max() < 6 * 0.0725 * 3 / 6.2
    assert np.array_equal(noisy[:, :, 2], np.repeat(noisy[:, :1, 2], 6, axis=1))
    assert np.all(noisy[:, :, 3] == 0)


def test_picks_refuse_what_they_cannot_do(tmp_path, tiny_net):
    _, path = tiny_net
    jobs = tmp_path / "jobs.f32"
    write_jobs(jobs, np.zeros((1, 16, 2)), 15, [0.5], [0.5], [0])
    for args in (["--picks", "3"], ["--picks", "9", "--search-net", path, "--samples", "4"],
                 ["--picks", "1", "--search-net", path, "--raw"], ["--heuristic-picks", "2", "--next-net", path]):
        r = subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(tmp_path / "o")] + args,
                           capture_output=True, text=True)
        assert r.returncode == 2 and "picks" in r.stderr, args
    assert not os.path.exists(tmp_path / "o")


def test_targets_refuse_bad_jobs(tmp_path):
    jobs = tmp_path / "jobs.f32"
    np.zeros(35, np.float32).tofile(jobs)
    r = subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(tmp_path / "o")], capture_output=True,
                       text=True)
    assert r.returncode == 1 and "36-float rows" in r.stderr
    write_jobs(jobs, np.zeros((1, 16, 2)), 14, [0.5], [0.5], [0])
    r = subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(tmp_path / "o")], capture_output=True,
                       text=True)
    assert r.returncode == 1 and "next network" in r.stderr
    assert not os.path.exists(tmp_path / "o")


def test_quick_pipeline_runs_end_to_end_and_resumes(tmp_path):
    run = tmp_path / "run"
    cmd = [sys.executable, os.path.join(REPO, "training", "train.py"), "--run", str(run), "--quick",
           "--threads", "2", "--workers", "2", "--ship", str(tmp_path / "nets")]
    subprocess.run(cmd, check=True, capture_output=True)
    for k in range(1, 17):
        info = subprocess.run([CURLING_NET, "info", str(tmp_path / "nets" / f"{k}net.txt")], check=True,
                              capture_output=True, text=True).stdout
        assert "inner-product" in info
        # The last two shots' networks have an architecture of their own.
        assert info.count("convolution") == (2 if k >= 15 else 1)
    assert (run / "losses.png").stat().st_size > 0
    # Network 15 trains in a process of its own beside the chain; its entry
    # reaches the report.
    report = json.loads((run / "report.json").read_text())
    assert all("val_loss" in report["networks"][str(k)] for k in range(16))
    # Networks 16 and 13 trained on with their own picks, each in its place
    # in the chain.
    assert [len(report["networks"][str(k)].get("mined", [])) for k in (15, 12, 11)] == [1, 1, 0]
    assert "| 12, own picks round 1 | 13net.txt |" in (tmp_path / "nets" / "TRAINING.md").read_text()
    # Shot 13 learns from the heuristic's reply and network 16's search: the
    # chain waited for network 16.
    assert [report["networks"][k]["targets_by"] for k in ("15", "14", "13", "12")] == [
        "throws", "heuristic", "heuristic reply, network 16", "network 14"]
    # Shot 12 also screened its candidates by network 13's search: two more
    # per position.
    for shot, per_position in ((12, 10), (11, 8)):
        d = np.load(run / "targets" / f"shot{shot:02d}.npz")
        assert len(d["pi"]) == per_position * len(d["stones"])
    # A second run finds every stage done and changes nothing.
    before = {p: p.stat().st_mtime_ns for p in (run / "nets").iterdir()}
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    assert "targets for" not in out
    assert before == {p: p.stat().st_mtime_ns for p in (run / "nets").iterdir()}


def test_draw_candidates_stop_near_their_targets(tmp_path):
    x = np.array([2.375, 1.6, 3.0, 2.375])
    y = np.array([4.88, 5.5, 4.2, 7.0])
    spin = np.array([0, 1, 0, 1])
    vx, vy = targets.draw_velocity(x, y, spin)
    u = ((vx + 3.1) / 6.2).astype(np.float32)
    v = ((vy + 33.7) / 7).astype(np.float32)
    after, _, _ = targets.throw(np.zeros((4, 16, 2)), 0, u, v, spin, 1, seed=0, noise=(0, 0),
                                binary=CURLING_TARGETS)
    assert np.hypot(after[:, 0, 0, 0] - x, after[:, 0, 0, 1] - y).max() < 0.1
    pi, cu, cv, cs = targets.shot_candidates(np.random.default_rng(4), np.zeros((3, 16, 2)), 5)
    assert len(pi) == 15 and cu.min() >= 0 and cu.max() <= 1 and cv.min() >= 0 and cv.max() <= 1


def test_jittered_positions_stay_legal():
    # A crowded house next to the play area's edge: moves that would overlap
    # a neighbour or leave the area are refused, absent stones stay absent.
    rng = np.random.default_rng(3)
    stones = np.zeros((200, 16, 2), np.float32)
    for p in range(200):
        stones[p, :8] = house_position(rng, 8)[:8]
    stones[:, 8] = [0.16, 3.21]  # just inside the corner of the play area
    stones[:, 9] = [0.16 + 0.2905, 3.21]  # all but touching stone 8
    out = targets.jittered(np.random.default_rng(5), stones, 0.05)
    assert (out[:, 10:] == 0).all()
    x0, x1, y0, y1 = targets.PLAY_AREA
    assert ((out[:, :10, 0] > x0) & (out[:, :10, 0] < x1) & (out[:, :10, 1] > y0) & (out[:, :10, 1] < y1)).all()
    d = np.hypot(*(out[:, :10, None] - out[:, None, :10]).transpose(3, 0, 1, 2))
    d[:, np.arange(10), np.arange(10)] = 1
    before = np.hypot(*(stones[:, :10, None] - stones[:, None, :10]).transpose(3, 0, 1, 2))
    before[:, np.arange(10), np.arange(10)] = 1
    assert (d >= np.minimum(before, targets.STONE_DIAMETER) - 1e-6).all()
    moved = np.hypot(*(out[:, :8] - stones[:, :8]).transpose(2, 0, 1))
    assert 0.03 < np.median(moved) < 0.09  # most moves are made, about sigma * 1.18


def test_heuristic_rest_targets(tmp_path):
    # Shot 14 thrown through the house of an empty sheet, without noise: the
    # heuristic's last stone draws to the tee and the odd side scores one
    # (class 2). Had nothing played the last stone, the end would be blank.
    blank = run_targets(tmp_path, np.zeros((2, 16, 2)), 14, [0.5, 0.5], [0.0, 0.0], [0, 1], "--throws", "3",
                        "--noise", "0", "0", "--heuristic-rest")
    assert np.array_equal(blank[:, :7], np.tile(np.eye(7, dtype=np.float32)[2], (2, 1)))
    # Real positions at shot 13: distributions in steps of 1/K, the same for
    # any thread count.
    rng = np.random.default_rng(6)
    stones = np.stack([house_position(rng, 13) for _ in range(6)])
    u, v, spin = candidates(rng, 6)
    a = run_targets(tmp_path, stones, 13, u, v, spin, "--throws", "4", "--heuristic-rest", "--threads", "1")
    b = run_targets(tmp_path, stones, 13, u, v, spin, "--throws", "4", "--heuristic-rest", "--threads", "3")
    assert np.array_equal(a, b)
    assert np.allclose(a[:, :7].sum(1), 1) and np.allclose(a[:, :7] * 4, np.round(a[:, :7] * 4))
    # The last stone thrown 3 times per throw: steps of 1/6, some finer than
    # 1/2, the same for any thread count; once is the default.
    once = run_targets(tmp_path, stones, 13, u, v, spin, "--throws", "4", "--heuristic-rest", "--last-throws", "1")
    assert np.array_equal(once, a)
    stones14 = np.stack([house_position(rng, 14) for _ in range(4)])
    u, v, spin = candidates(rng, 4)
    c = run_targets(tmp_path, stones14, 14, u, v, spin, "--throws", "2", "--heuristic-rest", "--last-throws", "3",
                    "--threads", "1")
    d = run_targets(tmp_path, stones14, 14, u, v, spin, "--throws", "2", "--heuristic-rest", "--last-throws", "3",
                    "--threads", "4")
    assert np.array_equal(c, d)
    assert np.allclose(c[:, :7].sum(1), 1) and np.allclose(c[:, :7] * 6, np.round(c[:, :7] * 6))
    assert not np.allclose(c[:, :7] * 2, np.round(c[:, :7] * 2))
    sharp = run_targets(tmp_path, np.zeros((1, 16, 2)), 14, [0.5], [0.0], [0], "--throws", "2", "--noise", "0", "0",
                        "--heuristic-rest", "--last-throws", "5")
    assert np.allclose(sharp[:, :7], np.eye(7, dtype=np.float32)[2:3])


def test_heuristic_reply_targets(tmp_path, tiny_net):
    _, path = tiny_net
    rng = np.random.default_rng(8)
    # At shot 14 the reply is the last stone: the same as the heuristic
    # playing the end out, throw for throw, noise included.
    stones = np.stack([house_position(rng, 14) for _ in range(5)])
    u, v, spin = candidates(rng, 5)
    reply = run_targets(tmp_path, stones, 14, u, v, spin, "--throws", "3", "--heuristic-reply", "--threads", "2")
    rest = run_targets(tmp_path, stones, 14, u, v, spin, "--throws", "3", "--heuristic-rest")
    assert np.array_equal(reply[:, :7], rest[:, :7])
    # Earlier, the network two shots on searches after the reply: its
    # outputs averaged over the throws, the same for any thread count, and
    # not what its search gives without the reply.
    stones = np.stack([house_position(rng, 12) for _ in range(6)])
    u, v, spin = candidates(rng, 6)
    args = ("--throws", "3", "--next-net", path, "--samples", "8")
    a = run_targets(tmp_path, stones, 12, u, v, spin, *args, "--heuristic-reply", "--threads", "1")
    b = run_targets(tmp_path, stones, 12, u, v, spin, *args, "--heuristic-reply", "--threads", "3")
    plain = run_targets(tmp_path, stones, 12, u, v, spin, *args)
    assert np.array_equal(a, b)
    assert np.allclose(a[:, :7].sum(1), 1, atol=1e-5)
    assert np.allclose(a[:, 7], (a[:, :7] * np.arange(-3, 4)).sum(1), atol=1e-4)
    assert not np.allclose(a, plain)
    jobs = tmp_path / "jobs.f32"
    write_jobs(jobs, stones[:1], 12, u[:1], v[:1], spin[:1])
    for extra, code, why in ((["--heuristic-reply", "--heuristic-rest"], 2, "--heuristic-reply"),
                             (["--heuristic-reply", "--raw"], 2, "--heuristic-reply"),
                             (["--heuristic-reply"], 1, "next network")):
        r = subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(tmp_path / "o")] + extra,
                           capture_output=True, text=True)
        assert r.returncode == code and why in r.stderr, extra
    assert not os.path.exists(tmp_path / "o")


def test_play_out_targets_throw_the_search_pick_and_count_the_end(tmp_path, tiny_net):
    _, path = tiny_net
    rng = np.random.default_rng(9)
    stones = np.stack([house_position(rng, 12) for _ in range(6)])
    u, v, spin = candidates(rng, 6)
    reply = ("--next-net", path, "--samples", "8", "--heuristic-reply")
    # With one throw the noise up to the search is the same, so the search
    # and its predicted points are too; its pick is then thrown and the
    # heuristic's last stone thrown 3 times: thirds of whole end classes.
    rated = run_targets(tmp_path, stones, 12, u, v, spin, "--throws", "1", *reply)
    out = run_targets(tmp_path, stones, 12, u, v, spin, "--throws", "1", *reply, "--play-out", "--last-throws", "3")
    assert np.array_equal(out[:, 7], rated[:, 7])
    assert np.allclose(out[:, :7].sum(1), 1, atol=1e-5)
    assert np.allclose(out[:, :7] * 3, np.round(out[:, :7] * 3), atol=1e-5)
    assert not np.allclose(out[:, :7], rated[:, :7])
    a = run_targets(tmp_path, stones, 12, u, v, spin, "--throws", "2", *reply, "--play-out", "--threads", "1")
    b = run_targets(tmp_path, stones, 12, u, v, spin, "--throws", "2", *reply, "--play-out", "--threads", "3")
    assert np.array_equal(a, b)
    # At shot 13 the search plays the last stone: its throw's class counts.
    stones13 = np.stack([house_position(rng, 13) for _ in range(4)])
    u, v, spin = candidates(rng, 4)
    last = run_targets(tmp_path, stones13, 13, u, v, spin, "--throws", "2", *reply, "--play-out")
    assert np.allclose(last[:, :7] * 2, np.round(last[:, :7] * 2), atol=1e-5)
    jobs = tmp_path / "jobs.f32"
    write_jobs(jobs, stones[:1], 12, u[:1], v[:1], spin[:1])
    r = subprocess.run([CURLING_TARGETS, "--jobs", str(jobs), "--out", str(tmp_path / "o"), "--next-net", path,
                        "--play-out"], capture_output=True, text=True)
    assert r.returncode == 2 and "--play-out needs --heuristic-reply" in r.stderr
    assert not os.path.exists(tmp_path / "o")


def test_screened_candidates_are_the_best_throws_for_the_thrower():
    # The even side lies shot on the tee. Thrown without noise, the kept
    # candidates are each position's best for the side throwing: at shot 15
    # (odd) those that take the stone out or lie closer; at shot 14 the even
    # side throws, and almost any shot keeps its point.
    stones = np.zeros((3, 16, 2), np.float32)
    stones[:, 0] = [2.375, 4.88]
    stones[1, 1] = [2.375, 8.0]  # a guard in front
    count, keep = 48, 5
    for shot in (15, 14):
        pi, u, v, spin = targets.screened_candidates(np.random.default_rng(8), stones, shot, count, keep, 1, seed=4,
                                                     noise=(0, 0), binary=CURLING_TARGETS, chunk_positions=2)
        assert np.array_equal(pi, np.repeat(np.arange(3), keep))
        au, av, aspin = targets.draw_candidates(np.random.default_rng(8), 3 * count, focus=0.0)
        _, _, score = targets.throw(np.repeat(stones, count, axis=0), shot, au, av, aspin, 1, seed=0, noise=(0, 0),
                                    binary=CURLING_TARGETS)
        value = targets.thrower_points(score[:, 0], shot).reshape(3, count)
        kept = targets.thrower_points(targets.throw(stones[pi], shot, u, v, spin, 1, seed=0, noise=(0, 0),
                                                    binary=CURLING_TARGETS)[2][:, 0], shot).reshape(3, keep)
        assert np.array_equal(np.sort(kept, 1), np.sort(value, 1)[:, -keep:])
        if shot == 15:
            assert (value.mean(1) < 0).all() and (kept[:, 0] >= 0).all()
        else:
            assert (kept > 0).all()


def test_screening_by_search_keeps_the_best_rated_answers(tmp_path):
    # Shot 12's screen rates 10 uniform candidates per position by one throw
    # and network 14's search, and keeps the 3 best for the thrower (odd at
    # 13, even at 12). Three positions in chunks of two: the second chunk's
    # positions must keep their own indices and draws.
    from curling_training import pipeline
    # A small network with sharp outputs, so that ratings differ by far more
    # than the screen's tie-break.
    torch.manual_seed(2)
    net = model.CurlingNet(model.TINY_ARCH)
    with torch.no_grad():
        for layer in net.modules():
            if isinstance(layer, torch.nn.Linear):
                layer.weight *= 20
    p = pipeline.Pipeline(tmp_path / "run", pipeline.QUICK, threads=2)
    os.makedirs(tmp_path / "run" / "nets")
    for k in (13, 14):
        export.write_description(net, tmp_path / "run" / "nets" / f"{k}net.txt", decimals=10)
    rng = np.random.default_rng(3)
    stones = np.stack([house_position(rng, n) for n in (12, 12, 11)])
    for shot, count, keep in [(12, 10, 3), (11, 6, 6)]:
        screen = {"candidates": count, "keep": keep, "throws": 1, "samples": 5}
        pi, u, v, spin = p.screened_by_search(shot, stones, np.random.default_rng(9), screen,
                                              str(tmp_path / "scratch"), chunk_positions=2)
        assert np.array_equal(pi, np.repeat(np.arange(3), keep))
        rated = {}
        draw = np.random.default_rng(9)
        side = 1.0 if shot % 2 == 0 else -1.0
        for a, n in ((0, 2), (2, 1)):
            au, av, aspin = targets.draw_candidates(draw, n * count, focus=0.0)
            draw.random(n * count)
            rows = run_targets(tmp_path, np.repeat(stones[a:a + n], count, axis=0), shot, au, av, aspin, "--throws",
                               "1", "--seed", str(p.cfg["seed"] * 100 + shot + 7 * a), "--next-net",
                               p.net_file(shot + 1), "--samples", "5")
            for k in range(n * count):
                rated[(a + k // count, au[k], av[k], aspin[k])] = side * pipeline.expected(rows[k:k + 1, :7])[0]
        spread = []
        for q in range(3):
            mine = [rated[(q, u[i], v[i], spin[i])] for i in range(len(pi)) if pi[i] == q]
            others = [x for (pq, *_), x in rated.items() if pq == q]
            spread.append(max(others) - min(others))
            assert len(mine) == keep and min(mine) >= sorted(others)[-keep] - 2e-3
        assert max(spread) > 0.1


def tiny_previous_set(folder, seed, decimals):
    """Sixteen untrained tiny networks as a previous generation's files."""
    folder.mkdir()
    torch.manual_seed(seed)
    for shot in range(16):
        arch = model.TINY_LAST_ARCH if shot >= 14 else model.TINY_ARCH
        export.write_description(model.CurlingNet(arch), folder / f"{shot + 1}net.txt", decimals=decimals)
    return folder


def untrained_start(run, cfg, shot, monkeypatch):
    """Network `shot` of a finished run written again with no training, and
    its outputs on sample planes: where its training starts."""
    from curling_training import pipeline
    from curling_training import train as training
    p = pipeline.Pipeline(run, cfg, threads=2)
    del p.report["networks"][str(shot)]["val_loss"]
    monkeypatch.setattr(training, "train", lambda *a, **k: [(1, 0.0, 0.0)])
    p.train(shot)
    data = training.CandidateSet.load(run / "targets" / f"shot{shot:02d}.npz")
    planes = torch.from_numpy(pipeline.sample_planes(data, 1))
    with torch.no_grad():
        got = torch.softmax(export.read_description(run / "nets" / f"{shot + 1}net.txt", model.TINY_ARCH)(planes), 1)
    return planes, got


def test_next_generation_plays_and_starts_from_the_previous_networks(tmp_path, monkeypatch):
    from curling_training import pipeline, records
    previous = tiny_previous_set(tmp_path / "gen0", seed=4, decimals=10)
    run = tmp_path / "run"
    cmd = [sys.executable, os.path.join(REPO, "training", "train.py"), "--run", str(run), "--quick", "--previous",
           str(previous), "--threads", "2", "--workers", "2", "--ship", str(tmp_path / "nets")]
    subprocess.run(cmd, check=True, capture_output=True)
    # The self-play mixed the previous networks' search into its shots.
    shards = sorted((run / "selfplay").glob("*.bin"))
    f = records.open_records(str(shards[0]))
    assert f.policies[0] == f"network:{run / 'previous'}:3"
    used = np.concatenate([records.open_records(str(s)).records["policy"] for s in shards])
    assert (used == 0).any()
    # Network 16 is kept as it was; the others trained.
    assert (tmp_path / "nets" / "16net.txt").read_bytes() == (previous / "16net.txt").read_bytes()
    report = json.loads((run / "report.json").read_text())
    assert report["networks"]["15"]["targets_by"] == "the previous generation's network"
    assert all("val_loss" in report["networks"][str(k)] for k in range(15))
    assert "Kept from the previous generation: 16net.txt." in (tmp_path / "nets" / "TRAINING.md").read_text()
    # A network starts from the previous generation's of its shot: with no
    # training it rates as that one (within the export's rounding).
    planes, got = untrained_start(run, pipeline.QUICK_NEXT, 12, monkeypatch)
    with torch.no_grad():
        want = torch.softmax(export.read_description(previous / "13net.txt", model.TINY_ARCH)(planes), 1)
        fresh = torch.softmax(model.CurlingNet(model.TINY_ARCH)(planes), 1)
    assert torch.allclose(got, want, atol=2e-5) and not torch.allclose(fresh, want, atol=1e-3)
    # A resumed run refuses another previous generation, and a next
    # generation without one.
    export.write_description(model.CurlingNet(model.TINY_ARCH), previous / "1net.txt", decimals=10)
    with pytest.raises(SystemExit, match="another previous generation"):
        pipeline.Pipeline(run, pipeline.QUICK_NEXT, previous=str(previous))
    with pytest.raises(SystemExit, match="needs the previous"):
        pipeline.Pipeline(tmp_path / "fresh", pipeline.QUICK_NEXT)


@pytest.mark.parametrize("cls,moved", [(0, 1), (1, 2), (2, 3), (3, 3), (4, 4), (6, 6)])
def test_hammer_cost_counts_each_score_of_the_last_stones_side_a_point_less(cls, moved):
    # Classes 0-2 are +3..+1 for the side with the last stone; blanks and
    # steals keep the last stone where it was and count as they are.
    t = np.zeros((2, 7), np.float32)
    t[0, cls] = 1
    t[1] = np.arange(1, 8) / 28
    out = targets.with_hammer_cost(t)
    assert out[0].argmax() == moved and out[0].max() == 1
    assert np.allclose(out.sum(1), 1) and out[1, 0] == 0 and np.isclose(out[1, 3], 7 / 28)


def test_a_network_moved_to_the_matchs_worth_rates_its_outputs_moved(tmp_path):
    from curling_training import worth
    torch.manual_seed(8)
    net = model.CurlingNet(model.TINY_LAST_ARCH)
    path = tmp_path / "16net.txt"
    export.write_description(net, path, decimals=7)
    moved = worth.at_match_worth(export.read_description(path, model.TINY_LAST_ARCH))
    planes = torch.rand(6, 15, 128, 64)
    with torch.no_grad():
        p = torch.softmax(net(planes), 1).numpy()
        got = torch.softmax(moved(planes), 1).numpy()
    # The moved outputs, but for the blank's share, which goes to the rest.
    want = targets.with_hammer_cost(p)
    want[:, 3] -= p[:, 3]
    assert np.allclose(got, want / want.sum(1, keepdims=True), atol=1e-6)
    assert export.decimals_of(path) == 7
    # Moving a moved network changes nothing, also through its file.
    export.write_description(moved, tmp_path / "moved.txt", decimals=7)
    again = worth.at_match_worth(export.read_description(tmp_path / "moved.txt", model.TINY_LAST_ARCH))
    with torch.no_grad():
        assert torch.equal(torch.softmax(again(planes), 1), torch.softmax(moved(planes), 1))
    with pytest.raises(ValueError, match="inner product"):
        worth.at_match_worth(model.CurlingNet([{"type": "conv", "out": 7, "k": (128), "kw": 64, "s": 1, "p": 0},
                                               {"type": "softmax"}]))


def test_next_generation_at_the_matchs_worth(tmp_path, monkeypatch):
    from curling_training import pipeline, worth
    previous = tiny_previous_set(tmp_path / "gen0", seed=6, decimals=8)
    run = tmp_path / "run"
    cfg = dict(pipeline.QUICK_NEXT, hammer_cost={"shots": [15, 14]})
    pipeline.Pipeline(run, cfg, threads=2, workers=2, previous=str(previous)).run()
    # The kept network 16 is the previous one moved, written with its digits.
    kept = worth.at_match_worth(export.read_description(previous / "16net.txt", model.TINY_LAST_ARCH))
    export.write_description(kept, tmp_path / "want.txt", decimals=8)
    assert (run / "nets" / "16net.txt").read_bytes() == (tmp_path / "want.txt").read_bytes()
    # Shot 14's targets from the heuristic's last stone are moved: nothing is
    # left in class 0 (the last stone's side scoring 3).
    assert np.load(run / "targets" / "shot14.npz")["target"][:, 0].max() == 0
    # The chain passes the worth on: shot 13 learns from the moved network 15.
    assert np.load(run / "targets" / "shot13.npz")["target"][:, 0].max() < 1e-6
    report = json.loads((run / "report.json").read_text())
    assert report["networks"]["15"]["targets_by"] == "the previous generation's network, at the match's worth"
    pipeline.ship(str(run), str(tmp_path / "nets"))
    summary = (tmp_path / "nets" / "TRAINING.md").read_text()
    assert "moved to the match's worth: 16net.txt." in summary and "Kept from" not in summary
    # A network of the chain starts from the previous one of its shot, moved.
    planes, got = untrained_start(run, cfg, 12, monkeypatch)
    with torch.no_grad():
        start = worth.at_match_worth(export.read_description(previous / "13net.txt", model.TINY_ARCH))
        want = torch.softmax(start(planes), 1)
    assert torch.allclose(got, want, atol=2e-5) and got[:, 0].max() < 1e-6
