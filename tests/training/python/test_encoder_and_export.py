"""The numpy planes and the exported files against the player's own code."""
import subprocess

import numpy as np
import pytest
import torch
from conftest import program

from curling_training import encoder, export, model

CURLING_NET = program("curling-net", "CURLING_NET")
W, H = np.float32(0.07421875), np.float32(0.06429687)


def random_position(rng, case):
    stones = np.zeros((16, 2), np.float32)
    for k in range(16):
        if rng.random() < 0.6:
            stones[k] = [rng.uniform(-0.4, 5.2), rng.uniform(2.6, 11.8)]
    if case == "edges":
        # On cell boundaries, grid edges and just off the grid.
        stones[0] = [W * 3, np.float32(3.05) + H * 5]
        stones[1] = [np.float32(0.0), np.float32(7.0)]
        stones[2] = [np.float32(4.75), np.float32(11.28)]
        stones[3] = [np.float32(2.375), np.float32(2.95)]
    if case == "one coordinate zero":
        stones[4] = [np.float32(0.0), np.float32(4.88)]
        stones[5] = [np.float32(2.375), np.float32(0.0)]
    if case == "absent":
        stones[:] = 0
    return stones


def player_planes(stones, u, v, spin):
    arg = " ".join("%.9g" % x for x in stones.reshape(-1))
    out = subprocess.run([CURLING_NET, "planes", "--stones", arg, "--shot", "%.9g" % u, "%.9g" % v, str(spin)],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, np.float32).reshape(15, 128, 64)


@pytest.mark.parametrize("case", ["random", "edges", "one coordinate zero", "absent"])
def test_planes_equal_the_players_bit_for_bit(case):
    rng = np.random.default_rng(abs(hash(case)) % 1000)
    for _ in range(4):
        stones = random_position(rng, case)
        u, v = np.float32(rng.random()), np.float32(rng.random())
        spin = int(rng.integers(2))
        if case == "edges":
            u, v = np.float32(0.25), np.float32(1.0)
        mine = encoder.input_planes(stones, u, v, spin)
        assert np.array_equal(mine.view(np.uint32), player_planes(stones, u, v, spin).view(np.uint32))


def full_planes(stone_planes, index, values):
    n = len(index)
    rings = np.broadcast_to(encoder.ring_planes(), (n, 3, 128, 64))
    shots = np.broadcast_to(values[:, :, None, None], (n, 9, 128, 64))
    return np.concatenate([stone_planes[index], rings, shots], 1)


ARCHES = {
    "shipped": None,
    "last shot": model.LAST_ARCH,
    "tiny": model.TINY_ARCH,
    "padded first layer": [{"type": "conv", "out": 3, "k": 5, "s": 2, "p": 2}, {"type": "relu"},
                           {"type": "pool", "k": 3, "s": 3, "p": 1}, {"type": "sigmoid"},
                           {"type": "ip", "out": 7}, {"type": "softmax"}],
    # A border on one axis only, after the pooling: the candidate's constants
    # then reach the columns near the edges with different weights.
    "column border": [{"type": "conv", "out": 4, "k": 4, "s": 4, "p": 0}, {"type": "relu"},
                      {"type": "pool", "k": 2, "s": 2, "p": 0},
                      {"type": "conv", "out": 3, "kh": 1, "kw": 5, "s": 1, "ph": 0, "pw": 2}, {"type": "relu"},
                      {"type": "ip", "out": 7}, {"type": "softmax"}],
    "no pooling": [{"type": "conv", "out": 2, "k": 4, "s": 4, "p": 0}, {"type": "relu"},
                   {"type": "ip", "out": 9}, {"type": "relu"}, {"type": "ip", "out": 7}, {"type": "softmax"}],
}


@pytest.mark.parametrize("name", ARCHES)
def test_factored_first_layer_equals_the_full_planes(name):
    torch.manual_seed(1)
    net = model.CurlingNet(ARCHES[name])
    rng = np.random.default_rng(2)
    stones = rng.uniform(0, 5, (3, 16, 2)).astype(np.float32)
    planes = encoder.stone_planes(stones)
    values = encoder.shot_values(rng.random(7), rng.random(7), rng.integers(0, 2, 7))
    index = np.array([0, 0, 1, 2, 2, 1, 0])
    with torch.no_grad():
        full = net(torch.from_numpy(full_planes(planes, index, values)))
        fact = net.forward_factored(net.stone_part(torch.from_numpy(planes)), torch.from_numpy(index),
                                    torch.from_numpy(values))
    assert torch.allclose(full, fact, atol=1e-5)


@pytest.mark.parametrize("name", ["shipped", "last shot", "padded first layer", "column border"])
def test_exported_file_rates_as_the_model(tmp_path, name):
    torch.manual_seed(3)
    net = model.CurlingNet(ARCHES[name])
    path = tmp_path / "net.txt"
    export.write_description(net, path, decimals=8)
    assert export.arch_of_description(path) == net.arch
    x = np.random.default_rng(4).random((15, 128, 64)).astype(np.float32)
    out = subprocess.run([CURLING_NET, "eval", str(path)], input=x.tobytes(), check=True, capture_output=True)
    engine = np.array([float(t) for t in out.stdout.split()])
    with torch.no_grad():
        mine = torch.softmax(net(torch.from_numpy(x)[None]), 1).numpy()[0]
    assert engine.shape == (7,)
    assert np.abs(engine - mine).max() < 1e-5


def test_description_reads_back_as_written(tmp_path):
    torch.manual_seed(6)
    net = model.CurlingNet(ARCHES["last shot"])
    path = tmp_path / "net.txt"
    export.write_description(net, path, decimals=9)
    back = export.read_description(path, ARCHES["last shot"])
    for a, b in zip(net.parameters(), back.parameters()):
        assert torch.allclose(a, b, atol=1e-8)
    # Another architecture's file is refused, not misread.
    with pytest.raises(ValueError, match="layers"):
        export.read_description(path, ARCHES["shipped"])
    wider = [dict(layer) for layer in ARCHES["last shot"]]
    wider[0]["out"] += 1
    with pytest.raises(ValueError, match="numbers"):
        export.read_description(path, wider)


def test_architecture_limits_are_refused():
    with pytest.raises(ValueError, match="at most 10"):
        model.layer_shapes([{"type": "relu"}] * 11)
    with pytest.raises(ValueError, match="200000"):
        model.layer_shapes([{"type": "conv", "out": 32, "k": 3, "s": 1, "p": 1}, {"type": "ip", "out": 7},
                            {"type": "softmax"}])
    with pytest.raises(ValueError, match="seven outputs"):
        model.layer_shapes([{"type": "conv", "out": 2, "k": 4, "s": 4, "p": 0}, {"type": "ip", "out": 5},
                            {"type": "softmax"}])


def test_fewest_decimals_keep_the_engines_outputs_within_tolerance(tmp_path):
    torch.manual_seed(6)
    net = model.CurlingNet(ARCHES["shipped"])
    rng = np.random.default_rng(7)
    planes = np.stack([encoder.input_planes(random_position(rng, "random"), rng.random(), rng.random(), k % 2)
                       for k in range(8)])
    decimals = export.fewest_decimals(net, planes, tolerance=1e-5)
    path = tmp_path / "net.txt"
    export.write_description(net, path, decimals=decimals)
    with torch.no_grad():
        mine = torch.softmax(net(torch.from_numpy(planes)), 1).numpy()
    for x, expected in zip(planes, mine):
        out = subprocess.run([CURLING_NET, "eval", str(path)], input=x.tobytes(), check=True,
                             capture_output=True).stdout
        assert np.abs(np.array([float(t) for t in out.split()]) - expected).max() < 1e-5
    # No leading zeros, no trailing zeros: the file is as short as its numbers.
    numbers = [t for t in path.read_text().split() if t[0] in "-.0123456789" and not t.isdigit()]
    assert numbers and not any(t.startswith(("0.", "-0.")) or ("." in t and t.endswith("0")) for t in numbers)


def test_full_width_kernels_export_and_factor(tmp_path):
    arch = [{"type": "conv", "out": 3, "kh": 8, "kw": 64, "s": 4, "p": 0}, {"type": "relu"},
            {"type": "ip", "out": 7}, {"type": "softmax"}]
    torch.manual_seed(8)
    net = model.CurlingNet(arch)
    assert net.shapes[0][1] == (3, 31, 1)
    path = tmp_path / "net.txt"
    export.write_description(net, path, decimals=9)
    x = np.random.default_rng(9).random((15, 128, 64)).astype(np.float32)
    out = subprocess.run([CURLING_NET, "eval", str(path)], input=x.tobytes(), check=True, capture_output=True)
    with torch.no_grad():
        mine = torch.softmax(net(torch.from_numpy(x)[None]), 1).numpy()[0]
    assert np.abs(np.array([float(t) for t in out.stdout.split()]) - mine).max() < 1e-5
    ARCHES["full width"] = arch
    test_factored_first_layer_equals_the_full_planes("full width")
