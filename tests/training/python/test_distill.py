"""Moving a network into another architecture: the split pooling and the
targets made of a network's own outputs."""
import subprocess

import numpy as np
import torch
from conftest import program

from curling_training import distill, encoder, export, finetune, model
from random_nets import random_net

CURLING_NET = program("curling-net", "CURLING_NET")

# The last shot's shape, small, with the 4x4 pooling that the split needs.
SMALL_LAST = [dict(layer) for layer in model.TINY_LAST_ARCH]
SMALL_LAST[0].update(s=2)
SMALL_LAST[2].update(k=4, s=4)


def test_split_pooling_ends_on_the_same_grid_and_the_engine_rates_it_as_pytorch(tmp_path):
    src, out = tmp_path / "net.txt", tmp_path / "split.txt"
    export.write_description(random_net(SMALL_LAST, 1), src)
    assert distill.main(["split-pool", str(src), str(out)]) == 0
    split = export.read_description(out, export.arch_of_description(out))
    assert [l["type"] for l in split.arch] == ["conv", "relu", "pool", "conv", "relu", "pool", "ip", "softmax"]
    assert split.shapes[2][1] == (6, 31, 15) and split.shapes[5][1] == (2, 15, 7)
    weighted = [m for m in export.read_description(src, SMALL_LAST).params if hasattr(m, "weight")]
    for a, b in zip(weighted, [m for m in split.params if hasattr(m, "weight")]):
        assert torch.allclose(a.weight, b.weight, atol=1e-6) and torch.allclose(a.bias, b.bias, atol=1e-6)
    x = np.random.default_rng(2).random((15, 128, 64)).astype(np.float32)
    engine = subprocess.run([CURLING_NET, "eval", str(out)], input=x.tobytes(), check=True, capture_output=True)
    with torch.no_grad():
        mine = torch.softmax(split(torch.from_numpy(x)[None]), 1).numpy()[0]
    assert np.abs(np.array([float(t) for t in engine.stdout.split()]) - mine).max() < 1e-5


def test_split_pooling_refuses_other_shapes(tmp_path, capsys):
    src, out = tmp_path / "net.txt", tmp_path / "split.txt"
    export.write_description(random_net(model.DEFAULT_ARCH, 3), src)
    assert distill.main(["split-pool", str(src), str(out)]) == 1
    assert "1x1 convolution" in capsys.readouterr().err
    assert not out.exists()


def test_targets_are_the_networks_outputs_after_the_given_candidates(tmp_path):
    rng = np.random.default_rng(4)
    stones = np.zeros((3, 16, 2), np.float32)
    stones[:, :5, 0] = rng.uniform(0.5, 4.2, (3, 5))
    stones[:, :5, 1] = rng.uniform(3.5, 9.0, (3, 5))
    pi = np.array([2, 0, 0, 1])
    u, v = rng.random(4, dtype=np.float32), rng.random(4, dtype=np.float32)
    spin = np.array([1, 0, 1, 0])
    src = tmp_path / "in.npz"
    np.savez(src, stones=stones, pi=pi, u=u, v=v, spin=spin, target=np.full((4, 7), 1 / 7, np.float32),
             predicted=np.zeros(4, np.float32))
    net_path, out = tmp_path / "net.txt", tmp_path / "out.npz"
    export.write_description(random_net(SMALL_LAST, 5), net_path)
    assert distill.main(["targets", str(net_path), str(src), str(out), "--extra", "2", "--seed", "9"]) == 0
    d = np.load(out)
    assert np.array_equal(d["pi"], [2, 0, 0, 1, 0, 0, 1, 1, 2, 2])
    assert np.array_equal(d["u"][:4], u) and np.array_equal(d["spin"][:4], spin)
    net = export.read_description(net_path, SMALL_LAST)
    with torch.no_grad():
        for k in range(len(d["pi"])):
            x = encoder.input_planes(stones[d["pi"][k]], d["u"][k], d["v"][k], int(d["spin"][k]))
            expected = torch.softmax(net(torch.from_numpy(x)[None]), 1).numpy()[0]
            assert np.abs(d["target"][k] - expected).max() < 1e-5
    # The same seed draws the same candidates; finetune reads both files on one set of positions.
    again = tmp_path / "again.npz"
    assert distill.main(["targets", str(net_path), str(src), str(again), "--extra", "2", "--seed", "9"]) == 0
    assert np.array_equal(np.load(again)["u"], d["u"])
    both = finetune.load_targets([str(src), str(out)])
    assert len(both.stones) == 3 and len(both.pi) == 14
