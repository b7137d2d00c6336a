"""Fine-tuning a shipped network on target files of its shot."""
import numpy as np
import torch

from curling_training import export, finetune, model, train


def target_file(path, stones, candidates, seed):
    rng = np.random.default_rng(seed)
    n = len(stones) * candidates
    target = rng.dirichlet(np.ones(7), n).astype(np.float32)
    np.savez(path, stones=stones, pi=np.repeat(np.arange(len(stones)), candidates), u=rng.random(n, np.float32),
             v=rng.random(n, np.float32), spin=rng.integers(0, 2, n), target=target)
    return path


def positions(count, seed):
    rng = np.random.default_rng(seed)
    stones = np.zeros((count, 16, 2), np.float32)
    stones[:, :4, 0] = rng.uniform(1.0, 3.7, (count, 4))
    stones[:, :4, 1] = rng.uniform(3.5, 6.5, (count, 4))
    return stones


def test_files_on_the_same_positions_share_them_and_others_add_theirs(tmp_path):
    a, b = positions(3, 1), positions(2, 2)
    files = [target_file(tmp_path / "a.npz", a, 4, 1), target_file(tmp_path / "a_picks.npz", a, 2, 2),
             target_file(tmp_path / "b.npz", b, 5, 3)]
    data = finetune.load_targets(files)
    assert len(data.stones) == 5 and len(data.target) == 12 + 6 + 10
    counts = np.diff(data.starts)
    assert counts.tolist() == [6, 6, 6, 5, 5]  # 4 + 2 on each of a's, 5 on each of b's
    assert np.array_equal(data.stones[3:], b)


def test_trains_on_from_the_start_and_writes_a_network_of_its_shape(tmp_path, capsys):
    torch.manual_seed(0)
    start = tmp_path / "start.txt"
    export.write_description(model.CurlingNet(model.TINY_LAST_ARCH), start)
    files = [str(target_file(tmp_path / "t.npz", positions(40, 4), 6, 5))]
    out = tmp_path / "out.txt"
    args = ["--shot", "13", "--start", str(start), "--targets", *files, "--out", str(out), "--epochs", "1",
            "--lr", "1e-2", "--threads", "1"]
    assert finetune.main(args) == 0
    assert "held out" in capsys.readouterr().out
    before = export.read_description(start, model.TINY_LAST_ARCH)
    after = export.read_description(out, model.TINY_LAST_ARCH)
    assert not torch.equal(before.params[0].weight, after.params[0].weight)

    assert finetune.main(args[:3] + [str(tmp_path / "absent.txt")] + args[4:]) == 1
    assert "absent.txt" in capsys.readouterr().err


def test_trains_on_positions_that_have_no_candidates(tmp_path):
    # A picks file keeps every position of its shot but has candidates on a
    # few: shuffled, those few fall into more batches than in index order,
    # and the schedule must still know every step.
    stones = positions(64, 6)
    rng = np.random.default_rng(7)
    pi = np.repeat(np.arange(6), 3)
    n = len(pi)
    data = train.CandidateSet(stones, pi, rng.random(n, np.float32), rng.random(n, np.float32),
                              rng.integers(0, 2, n), rng.dirichlet(np.ones(7), n).astype(np.float32))
    for seed in range(5):
        order = np.random.default_rng(seed).permutation(len(stones))
        assert data.batch_count(4, order=order) == sum(1 for _ in data.batches(4, order=order))
    assert data.batch_count(4) == 2  # in index order the six positions fill two batches

    torch.manual_seed(0)
    net = model.CurlingNet(model.TINY_LAST_ARCH)
    checkpoint = str(tmp_path / "run.ckpt")
    history = train.train(net, data, None, 3, checkpoint=checkpoint, positions_per_batch=4, log=lambda _: None)
    assert [epoch for epoch, _, _ in history] == [1, 2, 3]
