"""One network whose weights are the mean of several networks' weights.

Networks fine-tuned from one network (on other targets, seeds or rounds of
own picks) stay close enough in weight space that their mean is itself a
good network, and a smoother one: the search's best of thousands of
candidates is then less often one that a single network overrates. The
mean costs nothing in the player: it has the members' architecture.

    /usr/bin/python3 -m curling_training.soup OUT.txt NET1.txt NET2.txt [...] [--tolerance 1e-5]

(with `training/` on `sys.path`, or from `training/`). Every member must
have the same layers and sizes; the architecture is read from the first
file. OUT is written with the fewest decimals that keep the soup's outputs
within the tolerance on random positions, as the pipeline's export does.
"""
import argparse
import sys

import numpy as np
import torch

from . import encoder, export, model

def soup(nets):
    """A new CurlingNet whose every weight is the members' mean."""
    if not nets:
        raise ValueError("a soup needs at least one network")
    if any(n.arch != nets[0].arch for n in nets):
        raise ValueError("the networks' architectures differ")
    mean = model.CurlingNet(nets[0].arch)
    with torch.no_grad():
        for name, p in mean.named_parameters():
            p.copy_(sum(dict(n.named_parameters())[name] for n in nets) / len(nets))
    return mean


def random_planes(count, seed):
    """Input planes of `count` random positions (0-16 stones anywhere on the
    grid) with random candidates: what the rounding of the export is checked on."""
    rng = np.random.default_rng(seed)
    planes = []
    for _ in range(count):
        stones = np.zeros((16, 2), np.float32)
        k = int(rng.integers(0, 17))
        stones[:k, 0] = rng.uniform(0.2, 4.55, k)
        stones[:k, 1] = rng.uniform(3.2, 11.1, k)
        planes.append(encoder.input_planes(stones, rng.random(), rng.random(), int(rng.integers(2))))
    return np.stack(planes)


def combining_main(prog, description, combine, says, argv=None):
    """The command line of a tool that makes one network of several
    (`soup`, `ensemble.ensemble`): OUT and the members' files, written with
    the fewest decimals that keep its outputs within the tolerance."""
    parser = argparse.ArgumentParser(prog=prog, description=description)
    parser.add_argument("out")
    parser.add_argument("nets", nargs="+")
    parser.add_argument("--tolerance", type=float, default=1e-5)
    args = parser.parse_args(argv)
    try:
        arch = export.arch_of_description(args.nets[0])
        net = combine([export.read_description(p, arch) for p in args.nets])
    except (OSError, ValueError) as e:
        print(f"{prog}: {e}", file=sys.stderr)
        return 1
    decimals = export.fewest_decimals(net, random_planes(64, 0), args.tolerance)
    export.write_description(net, args.out, decimals)
    print(f"{args.out}: {says(len(args.nets))}, {decimals} decimals")
    return 0


def main(argv=None):
    return combining_main("curling_training.soup", __doc__.split("\n\n")[0], soup,
                          lambda n: f"the mean of {n} networks", argv)


if __name__ == "__main__":
    sys.exit(main())
