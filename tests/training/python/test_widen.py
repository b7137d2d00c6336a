"""Widening the first inner product keeps the network's outputs."""
import pytest
import torch

from curling_training import export, model, soup, widen
from random_nets import random_net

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
    back = export.read_description(out, export.arch_of_description(out))
    with torch.no_grad():
        diff = (torch.softmax(back(x), 1) - torch.softmax(net(x), 1)).abs().max().item()
    assert diff <= 1e-5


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
