"""Networks with random weights, for the tests of tools that read and write them."""
import torch

from curling_training import model


def random_net(arch, seed):
    torch.manual_seed(seed)
    net = model.CurlingNet(arch)
    with torch.no_grad():
        for p in net.parameters():
            p.normal_(0, 0.1)
    return net
