"""The ranking term of training: it orders a position's candidates as their targets."""
import numpy as np
import pytest
import torch

from curling_training import train


def at_points(points):
    """Distributions over the seven classes with these expected points, on
    the classes -3 and +3 alone, as (logits, probabilities)."""
    high = (torch.tensor(points, dtype=torch.float64) + 3) / 6
    probs = torch.zeros((len(points), 7), dtype=torch.float64)
    probs[:, 6], probs[:, 0] = high, 1 - high
    return torch.log(probs.clamp_min(1e-300)), probs


# Targets (2.9, 1.9, -1.9, -2.9) points; the prediction swaps the two lowest. Those
# are the worst shots for the even side and the best for the odd side, so
# only the odd side's ranking minds the swap.
@pytest.mark.parametrize("side,minds", [(1.0, False), (-1.0, True)])
def test_a_swap_counts_only_among_the_throwers_best(side, minds):
    logits, _ = at_points([2.9, 1.9, -2.9, -1.9])
    _, target = at_points([2.9, 1.9, -1.9, -2.9])
    group = torch.zeros(4, dtype=torch.int64)
    loss = float(train.rank_loss(logits, target, group, 1, side, 0.3))
    assert (loss > 0.5) if minds else (loss < 1e-3)


def test_positions_are_ranked_apart_and_a_perfect_order_costs_nothing():
    # Two positions worth very different points: each candidate is right
    # within its own position, so the term is zero, whatever the positions
    # are worth against each other.
    logits, target = at_points([2.0, 1.0, -2.5, -3.0])
    group = torch.tensor([0, 0, 1, 1])
    assert float(train.rank_loss(logits, target, group, 2, 1.0, 0.3)) == pytest.approx(0, abs=1e-9)
    # An overrated candidate is pulled down and the one it passed up.
    wrong = logits.clone().requires_grad_(True)
    _, swapped = at_points([1.0, 2.0, -2.5, -3.0])
    train.rank_loss(wrong, swapped, group, 2, 1.0, 0.3).backward()
    rise = (wrong.grad[:, 6] - wrong.grad[:, 0]).numpy()  # descent lowers a candidate whose rise is > 0
    assert rise[0] > 0 and rise[1] < 0
    assert np.allclose(rise[2:], 0, atol=1e-12)
