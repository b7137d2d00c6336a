"""Networks with random weights, for the tests of tools that read and write them."""
import torch

from curling_training import export, model


def random_net(arch, seed):
    torch.manual_seed(seed)
    net = model.CurlingNet(arch)
    with torch.no_grad():
        for p in net.parameters():
            p.normal_(0, 0.1)
    return net


def assert_file_rates_as(path, net, x, arch=None):
    """The description file at `path` reads back (as architecture `arch`, when
    given) and its outputs on planes `x` lie within 1e-5 of `net`'s."""
    back = export.read_description(path, export.arch_of_description(path))
    if arch is not None:
        assert back.arch == arch
    with torch.no_grad():
        diff = (torch.softmax(back(x), 1) - torch.softmax(net(x), 1)).abs().max().item()
    assert diff <= 1e-5
