"""A network with more units or planes and the same outputs.

The first inner product is the only layer that sees where on the sheet each
feature lies, and in the shipped architectures it has 20 units: a narrow
neck for the late shots, where the search must tell a shot that lands from
one that just misses. The new units start with small random weights in and
zero weights out, so the widened network rates every candidate as the one
it came from until fine-tuning (`finetune.py`) puts them to use.

`--planes P` widens the first convolution to P planes the same way: the new
planes reach the rest of the network only through a 1x1 convolution after the
pooling, which a network without one gets, passing the old planes through
unchanged (they are ReLU outputs, so a ReLU after it changes nothing). The
first convolution is where the candidate enters, one constant per plane, so
its planes bound how finely the network can tell candidates apart.

`--columns W` (odd) turns that 1x1 convolution into one row of W columns
with a border of W // 2 columns on each side, the old weights on its centre
column and zeros on the others. Over a stone-free part of the sheet the
pooled planes hold the same values everywhere, so a 1x1 convolution gives
every cell the same function of the candidate, and only the inner product
after it knows where a cell lies; with the border, a cell near the side
sums fewer columns than one in the middle, so each column gets a function of
the candidate of its own before the ReLU (which column the shot is aimed
at). It costs the player about W times the 1x1 convolution's work.

`--ring-kernel K` widens the first convolution's kernel to K x K for the
ring planes alone, with a border that keeps its output's size; the other
planes keep the old taps at the centre (`model.core_of`). The rings are the
only planes that show where a cell lies, and through the wider window each
output plane gets a fixed map over the sheet, so the candidate's constant
meets a threshold that differs from cell to cell. The new taps start at zero.

    /usr/bin/python3 -m curling_training.widen IN.txt UNITS OUT.txt [--planes P] [--columns W] [--ring-kernel K] \
        [--seed 7]

(with `training/` on `sys.path`, or from `training/`). OUT is written with
the fewest decimals that keep its outputs within 1e-5 of IN's.
"""
import argparse
import copy
import sys

import torch

from . import export, model, soup


def widen(net, units, seed=7):
    """A new CurlingNet: `net` with `units` outputs in its first inner product."""
    ips = [i for i, layer in enumerate(net.arch) if layer["type"] == "ip"]
    if len(ips) < 2:
        raise ValueError("the network has no hidden inner product to widen")
    first, second = net.params[ips[0]], net.params[ips[1]]
    old = first.weight.shape[0]
    if units < old:
        raise ValueError(f"the first inner product has {old} units already")
    arch = copy.deepcopy(net.arch)
    arch[ips[0]]["out"] = units
    wide = model.CurlingNet(arch)
    gen = torch.Generator().manual_seed(seed)
    with torch.no_grad():
        for a, b in zip(net.params, wide.params):
            if hasattr(a, "weight") and a.weight.shape == b.weight.shape:
                b.weight.copy_(a.weight)
                b.bias.copy_(a.bias)
        w = wide.params[ips[0]]
        w.weight[:old].copy_(first.weight)
        w.bias[:old].copy_(first.bias)
        w.weight[old:].copy_(torch.randn(units - old, first.weight.shape[1], generator=gen) * first.weight.std())
        w.bias[old:].zero_()
        out = wide.params[ips[1]]
        out.weight.zero_()
        out.weight[:, :old].copy_(second.weight)
        out.bias.copy_(second.bias)
    return wide


def add_planes(net, planes, seed=7):
    """A new CurlingNet: `net` with `planes` planes in its first convolution."""
    arch = copy.deepcopy(net.arch)
    if [layer["type"] for layer in arch[:3]] != ["conv", "relu", "pool"]:
        raise ValueError("the network does not start with a convolution, a ReLU and a pooling")
    old = arch[0]["out"]
    if planes < old:
        raise ValueError(f"the first convolution has {old} planes already")
    arch[0]["out"] = planes
    one_by_one = arch[3]["type"] == "conv" and model.kernel(arch[3]) == (1, 1)
    if not one_by_one:
        arch[3:3] = [{"type": "conv", "out": old, "k": 1, "s": 1, "p": 0}, {"type": "relu"}]
    wide = model.CurlingNet(arch)
    # The layers after the 1x1 convolution (and its ReLU) are the same in both.
    start = 4 if one_by_one else 3
    rest = len(net.arch) - start
    gen = torch.Generator().manual_seed(seed)
    with torch.no_grad():
        for a, b in zip(net.params[start:], wide.params[-rest:]):
            if hasattr(b, "weight"):
                b.weight.copy_(a.weight)
                b.bias.copy_(a.bias)
        first, conv = net.params[0], wide.params[0]
        conv.weight[:old].copy_(first.weight)
        conv.bias[:old].copy_(first.bias)
        conv.weight[old:].copy_(torch.randn(planes - old, *first.weight.shape[1:], generator=gen) * first.weight.std())
        conv.bias[old:].zero_()
        if one_by_one:
            mix_weight, mix_bias = net.params[3].weight, net.params[3].bias
        else:
            mix_weight, mix_bias = torch.eye(old)[:, :, None, None], torch.zeros(old)
        mix = wide.params[3]
        mix.weight.zero_()
        mix.weight[:, :old].copy_(mix_weight)
        mix.bias.copy_(mix_bias)
    return wide


def add_columns(net, columns):
    """A new CurlingNet: `net` with its 1x1 convolution after the pooling (one
    added as add_planes does, if it has none) made 1 x `columns` with a border
    of columns // 2 at each side; it rates every candidate as `net` does."""
    if columns < 1 or columns % 2 == 0:
        raise ValueError(f"--columns must be odd and positive, not {columns}")
    if len(net.arch) > 3 and net.arch[3]["type"] == "conv":
        if model.kernel(net.arch[3]) != (1, 1):
            raise ValueError("the convolution after the pooling is not 1x1")
    else:
        net = add_planes(net, net.arch[0]["out"])
    arch = copy.deepcopy(net.arch)
    arch[3] = {"type": "conv", "out": arch[3]["out"], "kh": 1, "kw": columns, "s": 1, "ph": 0, "pw": columns // 2}
    wide = model.CurlingNet(arch)
    with torch.no_grad():
        for a, b in zip(net.params, wide.params):
            if not hasattr(b, "weight"):
                continue
            if b.weight.shape == a.weight.shape:
                b.weight.copy_(a.weight)
            else:
                b.weight.zero_()
                b.weight[..., columns // 2] = a.weight[..., 0]
            b.bias.copy_(a.bias)
    return wide


def add_ring_kernel(net, size):
    """A new CurlingNet: `net` with its first convolution's kernel widened to
    `size` x `size` for the ring planes alone (the other planes keep the old
    taps at its centre, see `model.core_of`), with a border that keeps the
    output's size. The new ring taps start at zero, so it rates every
    candidate as `net` does."""
    first = net.arch[0]
    if first["type"] != "conv" or model.border(first) != (0, 0):
        raise ValueError("the first layer is not a convolution without a border")
    core, width = model.kernel(first)
    if core != width or size <= core or (size - core) % 2:
        raise ValueError(f"--ring-kernel must exceed the square kernel {core} x {width} by an even number")
    arch = copy.deepcopy(net.arch)
    pad = (size - core) // 2
    arch[0] = {"type": "conv", "out": first["out"], "k": size, "s": first["s"], "p": pad, "core": core}
    wide = model.CurlingNet(arch)
    with torch.no_grad():
        for a, b in zip(net.params, wide.params):
            if hasattr(b, "weight"):
                if b.weight.shape == a.weight.shape:
                    b.weight.copy_(a.weight)
                else:
                    b.weight.zero_()
                    b.weight[:, :, pad:pad + core, pad:pad + core] = a.weight
                b.bias.copy_(a.bias)
    return wide


def main(argv=None):
    parser = argparse.ArgumentParser(prog="curling_training.widen", description=__doc__.split("\n\n")[0])
    parser.add_argument("net")
    parser.add_argument("units", type=int)
    parser.add_argument("out")
    parser.add_argument("--planes", type=int, help="planes of the first convolution (default: as in IN)")
    parser.add_argument("--columns", type=int, help="columns of the convolution after the pooling (default 1)")
    parser.add_argument("--ring-kernel", type=int, help="kernel of the first convolution on the ring planes")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args(argv)
    try:
        net = export.read_description(args.net, export.arch_of_description(args.net))
        if args.planes is not None:
            net = add_planes(net, args.planes, args.seed)
        wide = widen(net, args.units, args.seed)
        if args.columns is not None:
            wide = add_columns(wide, args.columns)
        if args.ring_kernel is not None:
            wide = add_ring_kernel(wide, args.ring_kernel)
    except (OSError, ValueError) as e:
        print(f"curling_training.widen: {e}", file=sys.stderr)
        return 1
    decimals = export.fewest_decimals(wide, soup.random_planes(64, 0), 1e-5)
    export.write_description(wide, args.out, decimals)
    planes = wide.arch[0]["out"]
    columns = f", {args.columns} columns after the pooling" if args.columns is not None else ""
    rings = f", a {args.ring_kernel} x {args.ring_kernel} kernel on the ring planes" if args.ring_kernel else ""
    print(f"{args.out}: {planes} planes in the first convolution, {args.units} units in the first inner "
          f"product{columns}{rings}, {decimals} decimals")
    return 0


if __name__ == "__main__":
    sys.exit(main())
