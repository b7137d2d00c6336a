"""One network that rates as the mean of several networks' logits.

Networks of the same architecture are laid side by side: the first layer
with weights reads the shared input planes for every member, each later
layer with weights sees only its own member's features (block-diagonal
weights, zero across members), and the final inner product adds the
members' logits divided by their number. The softmax of that is the
normalised geometric mean of the members' distributions.

Unlike a soup (`soup.py`), the members need not be close in weight space:
networks trained apart err apart, and their mean errs less. It costs the
player as much as all members together. The search's sample count is
timed on the last stone's network, so a cheaper network of an earlier shot
can grow to that cost and leave the number of candidates as it is.

    /usr/bin/python3 -m curling_training.ensemble OUT.txt NET1.txt NET2.txt [...] [--tolerance 1e-5]

(with `training/` on `sys.path`, or from `training/`). Every member must
have the same layers and sizes; the side-by-side network must keep every
layer's input and output within the file's 200 000 floats. OUT is written
with the fewest decimals that keep its outputs within the tolerance.
"""
import copy
import sys

import torch

from . import model, soup


def side_by_side(arch, members):
    """The architecture of `members` networks of `arch` side by side."""
    weighted = [i for i, layer in enumerate(arch) if layer["type"] in ("conv", "ip")]
    if not weighted or arch[weighted[-1]]["type"] != "ip" or weighted[-1] != len(arch) - 2:
        raise ValueError("the network does not end with an inner product and a softmax")
    if any(layer["type"] == "softmax" for layer in arch[:-1]):
        raise ValueError("a softmax before the last layer cannot be laid side by side")
    wide = copy.deepcopy(arch)
    for i in weighted[:-1]:
        wide[i]["out"] = arch[i]["out"] * members
    return wide


def ensemble(nets):
    """A new CurlingNet whose logits are the mean of the members' logits."""
    if not nets:
        raise ValueError("an ensemble needs at least one network")
    arch = nets[0].arch
    if any(n.arch != arch for n in nets):
        raise ValueError("the networks' architectures differ")
    m = len(nets)
    out = model.CurlingNet(side_by_side(arch, m))
    weighted = [i for i, layer in enumerate(arch) if layer["type"] in ("conv", "ip")]
    with torch.no_grad():
        for i in weighted:
            ws = [n.params[i].weight for n in nets]
            bs = [n.params[i].bias for n in nets]
            w, b = out.params[i].weight, out.params[i].bias
            if i == weighted[-1]:
                # Logit mean; a first layer that is also the last reads the
                # shared input, so its blocks are all the same input.
                w.copy_(torch.stack(ws).mean(0) if i == weighted[0] else torch.cat(ws, 1) / m)
                b.copy_(torch.stack(bs).mean(0))
            elif i == weighted[0]:
                w.copy_(torch.cat(ws, 0))
                b.copy_(torch.cat(bs, 0))
            else:
                w.zero_()
                rows, cols = ws[0].shape[:2]
                for k, member in enumerate(ws):
                    w[k * rows:(k + 1) * rows, k * cols:(k + 1) * cols] = member
                b.copy_(torch.cat(bs, 0))
    return out


def main(argv=None):
    return soup.combining_main("curling_training.ensemble", __doc__.split("\n\n")[0], ensemble,
                               lambda n: f"{n} networks side by side", argv)


if __name__ == "__main__":
    sys.exit(main())
