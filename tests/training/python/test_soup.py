"""A soup of networks: the mean of their weights, in their own architecture."""
import numpy as np
import pytest
import torch

from curling_training import export, model, soup
from random_nets import random_net


@pytest.mark.parametrize("arch", [model.DEFAULT_ARCH, model.LAST_ARCH, model.TINY_LAST_ARCH])
def test_reads_the_architecture_back_from_a_description(tmp_path, arch):
    path = tmp_path / "net.txt"
    export.write_description(random_net(arch, 1), path)
    assert export.arch_of_description(path) == [dict(layer) for layer in arch]


def test_the_soup_is_the_mean_of_the_weights_and_writes_what_it_computes(tmp_path):
    arch = model.TINY_LAST_ARCH
    paths = []
    for seed in (1, 2, 3):
        paths.append(tmp_path / f"{seed}.txt")
        export.write_description(random_net(arch, seed), paths[-1])
    members = [export.read_description(p, arch) for p in paths]
    mean = soup.soup(members)
    for name, p in mean.named_parameters():
        expected = sum(dict(m.named_parameters())[name] for m in members) / 3
        assert torch.allclose(p, expected, atol=1e-7), name
    # Not the mean of the members' outputs: a soup is one network.
    x = torch.from_numpy(soup.random_planes(4, 5))
    with torch.no_grad():
        assert not torch.allclose(mean(x), sum(m(x) for m in members) / 3, atol=1e-3)

    out = tmp_path / "soup.txt"
    assert soup.main([str(out)] + [str(p) for p in paths]) == 0
    written = export.read_description(out, arch)
    with torch.no_grad():
        diff = (torch.softmax(written(x), 1) - torch.softmax(mean(x), 1)).abs().max().item()
    assert diff <= 1e-5
    # One member is its own soup.
    assert soup.main([str(tmp_path / "one.txt"), str(paths[0])]) == 0
    with torch.no_grad():
        one = export.read_description(tmp_path / "one.txt", arch)(x)
        assert torch.allclose(torch.softmax(one, 1), torch.softmax(members[0](x), 1), atol=1e-5)


def test_refuses_members_of_other_shapes_and_leaves_no_file(tmp_path, capsys):
    a, b = tmp_path / "a.txt", tmp_path / "b.txt"
    export.write_description(random_net(model.TINY_LAST_ARCH, 1), a)
    export.write_description(random_net(model.TINY_ARCH, 2), b)
    out = tmp_path / "soup.txt"
    assert soup.main([str(out), str(a), str(b)]) == 1
    assert "not those of the architecture" in capsys.readouterr().err
    assert soup.main([str(out), str(a), str(tmp_path / "absent.txt")]) == 1
    assert not out.exists()
    with pytest.raises(ValueError):
        soup.soup([random_net(model.TINY_ARCH, 1), random_net(model.TINY_LAST_ARCH, 1)])
