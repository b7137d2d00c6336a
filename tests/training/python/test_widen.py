"""Widening the first inner product keeps the network's outputs."""
import pytest
import torch

from curling_training import export, model, soup, widen
from random_nets import assert_file_rates_as, random_net

# Units of the first inner product before widening.
HIDDEN = next(layer["out"] for layer in model.DEFAULT_ARCH if layer["type"] == "ip")


def test_the_widened_network_rates_as_before_and_its_file_loads_back(tmp_path):
    src = tmp_path / "net.txt"
    export.write_description(random_net(model.DEFAULT_ARCH, 1), src)
    net = export.read_description(src, model.DEFAULT_ARCH)
    units = HIDDEN + 5
    wide = widen.widen(net, units)
    assert [l["out"] for l in wide.arch if l["type"] == "ip"][0] == units
    x = torch.from_numpy(soup.random_planes(4, 3))
    with torch.no_grad():
        assert torch.allclose(wide(x), net(x), atol=1e-6)
        # The new units are live: their incoming weights are not zero.
        assert wide.params[[i for i, l in enumerate(wide.arch) if l["type"] == "ip"][0]].weight[-5:].abs().sum() > 0

    out = tmp_path / "wide.txt"
    assert widen.main([str(src), str(units), str(out)]) == 0
    assert_file_rates_as(out, net, x)


def test_refuses_to_narrow_or_to_widen_a_network_without_a_hidden_inner_product(tmp_path, capsys):
    net = random_net(model.DEFAULT_ARCH, 2)
    units = HIDDEN
    with pytest.raises(ValueError):
        widen.widen(net, units - 1)
    with pytest.raises(ValueError):
        widen.widen(random_net(model.TINY_ARCH, 3), 10)
    src, out = tmp_path / "net.txt", tmp_path / "wide.txt"
    export.write_description(net, src)
    assert widen.main([str(src), str(units - 1), str(out)]) == 1
    assert "units already" in capsys.readouterr().err
    assert not out.exists()


# The last shot's shape, small: a 1x1 convolution after the pooling, then a
# hidden inner product for widen() to keep.
SMALL_LAST_ARCH = model.TINY_LAST_ARCH[:5] + [{"type": "ip", "out": 5}, {"type": "relu"}] + model.TINY_LAST_ARCH[5:]


@pytest.mark.parametrize(
    "arch, planes",
    [(model.DEFAULT_ARCH, 40), (SMALL_LAST_ARCH, 10)],
    ids=["gets a 1x1 convolution", "has a 1x1 convolution"],
)
def test_more_planes_in_the_first_convolution_rate_as_before(tmp_path, arch, planes):
    src = tmp_path / "net.txt"
    export.write_description(random_net(arch, 4), src)
    net = export.read_description(src, arch)
    old = arch[0]["out"]
    wide = widen.add_planes(net, planes)
    assert wide.arch[0]["out"] == planes
    assert wide.arch[3]["type"] == "conv" and model.kernel(wide.arch[3]) == (1, 1)
    x = torch.from_numpy(soup.random_planes(4, 5))
    with torch.no_grad():
        assert torch.allclose(wide(x), net(x), atol=1e-6)
        assert wide.params[0].weight[old:].abs().sum() > 0

    out = tmp_path / "wide.txt"
    hidden = [l["out"] for l in arch if l["type"] == "ip"][0]
    assert widen.main([str(src), str(hidden), str(out), "--planes", str(planes)]) == 0
    assert_file_rates_as(out, net, x, wide.arch)


def test_refuses_fewer_planes_too_many_for_the_buffers_or_no_pooling_after_the_convolution(tmp_path, capsys):
    with pytest.raises(ValueError, match="planes already"):
        widen.add_planes(random_net(model.DEFAULT_ARCH, 5), 16)
    with pytest.raises(ValueError, match="at most"):
        widen.add_planes(random_net(model.LAST_ARCH, 6), 128)
    no_pool = [{"type": "conv", "out": 4, "k": 4, "s": 4, "p": 0}, {"type": "relu"}, {"type": "ip", "out": 7},
               {"type": "softmax"}]
    with pytest.raises(ValueError, match="pooling"):
        widen.add_planes(random_net(no_pool, 7), 8)
    src, out = tmp_path / "net.txt", tmp_path / "wide.txt"
    export.write_description(random_net(model.LAST_ARCH, 8), src)
    assert widen.main([str(src), "20", str(out), "--planes", "128"]) == 1
    assert "at most" in capsys.readouterr().err
    assert not out.exists()


@pytest.mark.parametrize(
    "arch",
    [model.DEFAULT_ARCH, SMALL_LAST_ARCH],
    ids=["gets a 1x1 convolution first", "has a 1x1 convolution"],
)
def test_columns_after_the_pooling_rate_as_before_and_load_back(tmp_path, arch):
    src = tmp_path / "net.txt"
    export.write_description(random_net(arch, 9), src)
    net = export.read_description(src, arch)
    wide = widen.add_columns(net, 5)
    conv = wide.arch[3]
    assert conv["type"] == "conv" and model.kernel(conv) == (1, 5) and model.border(conv) == (0, 2)
    # Every cell keeps its planes, so the inner products keep their sizes.
    assert [l["out"] for l in wide.arch if l["type"] == "ip"] == [l["out"] for l in net.arch if l["type"] == "ip"]
    x = torch.from_numpy(soup.random_planes(4, 6))
    with torch.no_grad():
        assert torch.allclose(wide(x), net(x), atol=1e-6)

    out = tmp_path / "wide.txt"
    hidden = [l["out"] for l in arch if l["type"] == "ip"][0]
    assert widen.main([str(src), str(hidden), str(out), "--columns", "5"]) == 0
    assert_file_rates_as(out, net, x, wide.arch)


def test_refuses_even_columns_or_a_convolution_after_the_pooling_that_is_not_1x1(tmp_path, capsys):
    net = random_net(SMALL_LAST_ARCH, 10)
    with pytest.raises(ValueError, match="odd"):
        widen.add_columns(net, 4)
    with pytest.raises(ValueError, match="not 1x1"):
        widen.add_columns(widen.add_columns(net, 3), 3)
    src, out = tmp_path / "net.txt", tmp_path / "wide.txt"
    export.write_description(net, src)
    assert widen.main([str(src), "5", str(out), "--columns", "2"]) == 1
    assert "odd" in capsys.readouterr().err
    assert not out.exists()


def test_a_ring_kernel_rates_as_before_and_trains_only_its_ring_taps_beyond_the_core(tmp_path):
    src = tmp_path / "net.txt"
    export.write_description(random_net(model.TINY_LAST_ARCH, 11), src)
    net = export.read_description(src, model.TINY_LAST_ARCH)
    wide = widen.add_ring_kernel(net, 8)
    first = wide.arch[0]
    assert model.kernel(first) == (8, 8) and model.border(first) == (2, 2) and first["core"] == 4
    assert wide.shapes[0][1] == net.shapes[0][1]
    x = torch.from_numpy(soup.random_planes(4, 12))
    with torch.no_grad():
        assert torch.allclose(wide(x), net(x), atol=1e-6)

    # A training step moves the ring taps beyond the core and nothing else
    # there, and the factored forward still equals the plain one.
    outside = wide.core_mask == 0
    opt = torch.optim.Adam(wide.parameters(), lr=1e-2)
    wide(x).logsumexp(1).sum().backward()
    opt.step()
    w = wide.params[0].weight.detach()
    assert not w[outside].any()
    assert w[:, 3:6][~outside[:, 3:6]].abs().sum() > 0
    with torch.no_grad():
        w[:, 3:6] += 0.05 * torch.randn_like(w[:, 3:6])
        parts = wide.stone_part(x[:, :3])
        factored = wide.forward_factored(parts, torch.arange(4), x[:, 6:15, 0, 0])
        assert torch.allclose(factored, wide(x), atol=1e-5)

    out = tmp_path / "wide.txt"
    export.write_description(wide, out)
    assert_file_rates_as(out, wide, x, wide.arch)


def test_refuses_a_ring_kernel_that_does_not_centre_the_old_one_or_a_bordered_first_layer(tmp_path, capsys):
    net = random_net(model.TINY_ARCH, 13)
    for size in (4, 7):
        with pytest.raises(ValueError, match="even number"):
            widen.add_ring_kernel(net, size)
    with pytest.raises(ValueError, match="without a border"):
        widen.add_ring_kernel(widen.add_ring_kernel(net, 8), 12)
    src, out = tmp_path / "net.txt", tmp_path / "wide.txt"
    export.write_description(random_net(SMALL_LAST_ARCH, 14), src)
    assert widen.main([str(src), "5", str(out), "--ring-kernel", "7"]) == 1
    assert "even number" in capsys.readouterr().err
    assert not out.exists()
