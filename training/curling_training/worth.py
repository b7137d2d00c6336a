"""A network whose outputs are the end's score, turned to its worth in the
match (`targets.with_hammer_cost`) by moving the rows of its last inner
product: no training, and nothing it learned is lost.

The outputs of classes 0-2 (+3..+1 for the side with the last stone) move to
classes 1-3, and class 0 is left with nothing. A blank (class 3) would share
class 3 with a single, which a softmax over moved rows cannot add up: its
share goes to the other classes in proportion. Blanks are rare (the last
shot's network gave a blank more than 1% in fewer than 1% of candidates),
so the moved network's worth stays within a few thousandths of a point of
the moved outputs on average.
"""
import copy

import torch

from .model import CurlingNet

# Far below any logit the networks reach: the class gets nothing.
EMPTY_LOGIT = -60.0


def is_at_match_worth(net: CurlingNet) -> bool:
    """Whether `net`'s class 0 is the empty one of a moved network."""
    last = net.params[len(net.arch) - 2]
    return bool((last.weight[0] == 0).all()) and float(last.bias[0]) == EMPTY_LOGIT


def at_match_worth(net: CurlingNet) -> CurlingNet:
    """A copy of `net` whose outputs are its own moved to the match's worth;
    a network moved already is copied as it is, so that a generation kept
    from one at the match's worth is not moved twice."""
    if net.arch[-1]["type"] != "softmax" or net.arch[-2]["type"] != "ip":
        raise ValueError("the network must end in an inner product and a softmax")
    out = copy.deepcopy(net)
    if is_at_match_worth(net):
        return out
    last = out.params[len(out.arch) - 2]
    with torch.no_grad():
        w, b = last.weight.clone(), last.bias.clone()
        last.weight[1:4], last.bias[1:4] = w[0:3], b[0:3]
        last.weight[0], last.bias[0] = 0.0, EMPTY_LOGIT
    return out
