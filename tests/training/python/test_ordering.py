"""How a network orders a position's candidates, judged by their targets."""
import math

import numpy as np
import pytest
import torch

from curling_training import export, model, ordering

# Two positions: three candidates worth 1, 3, 2 points, then one worth 5.
TARGET = [1.0, 3.0, 2.0, 5.0]
PI = [0, 0, 0, 1]


@pytest.mark.parametrize(
    "predicted, picked, correlation",
    [
        ([1.0, 3.0, 2.0, 0.0], (3 + 5) / 2, 1.0),
        ([3.0, 1.0, 2.0, 0.0], (1 + 5) / 2, -1.0),
        # A tie goes to the first candidate; the tied pair shares its rank.
        ([2.0, 0.0, 2.0, 0.0], (1 + 5) / 2, -math.sqrt(3) / 2),
    ],
    ids=["same order", "reversed", "tie"],
)
def test_order_stats_per_position(predicted, picked, correlation):
    s = ordering.order_stats(predicted, TARGET, PI)
    assert s["positions"] == 2
    assert s["picked"] == pytest.approx(picked)
    assert s["best"] == pytest.approx((3 + 5) / 2)
    assert s["mean"] == pytest.approx((2 + 5) / 2)
    # The one-candidate position has no order and stays out of the mean.
    assert s["rank_correlation"] == pytest.approx(correlation)


# Two positions of two candidates each, one-hot on opposite classes, so
# that a position's mean target is half on each.
SPLIT_TARGET = np.eye(7)[[0, 6, 2, 4]]
SPLIT_PI = [0, 0, 1, 1]


def soft(rows):
    p = np.asarray(rows, float) + 0.05
    return p / p.sum(1, keepdims=True)


@pytest.mark.parametrize(
    "probs, expected",
    [
        # Predictions the same within a position tell no candidates apart,
        # whatever they say about the position: both figures are ln 2.
        (np.full((4, 7), 1 / 7), "equal"),
        (soft(np.eye(7)[[3, 3, 5, 5]]), "equal"),
        (soft(SPLIT_TARGET), "lower"),
        (soft(SPLIT_TARGET[[1, 0, 3, 2]]), "higher"),
    ],
    ids=["uniform", "one guess per position", "right way round", "swapped"],
)
def test_within_positions_counts_only_what_tells_candidates_apart(probs, expected):
    within, means = ordering.within_positions(probs, SPLIT_TARGET, SPLIT_PI)
    assert means == pytest.approx(math.log(2), abs=1e-5)
    if expected == "equal":
        assert within == pytest.approx(means, abs=1e-5)
    elif expected == "lower":
        assert within < 0.5 * means
    else:
        assert within > 2 * means


def one_hot_targets(path, classes):
    """One position, one candidate per class (0..6 for -3..+3 points, the even side's)."""
    n = len(classes)
    stones = np.zeros((1, 16, 2), np.float32)
    stones[0, 0] = (2.4, 4.9)
    target = np.zeros((n, 7), np.float32)
    target[np.arange(n), classes] = 1
    rng = np.random.default_rng(1)
    np.savez(path, stones=stones, pi=np.zeros(n, np.int64), u=rng.random(n, np.float32),
             v=rng.random(n, np.float32), spin=rng.integers(0, 2, n), target=target)
    return str(path)


@pytest.mark.parametrize("shot, best, mean", [(14, "+3.000", "+2.000"), (15, "-1.000", "-2.000")])
def test_points_are_the_throwers(tmp_path, capsys, shot, best, mean):
    torch.manual_seed(0)
    net = tmp_path / "net.txt"
    export.write_description(model.CurlingNet(model.TINY_ARCH), net)
    targets = one_hot_targets(tmp_path / "t.npz", [6, 4])  # +3 and +1 for the even side
    assert ordering.main([str(net), "--shot", str(shot), "--targets", targets, "--threads", "1"]) == 0
    out = capsys.readouterr().out
    assert "1 positions, 2 candidates" in out
    assert f"the best candidate {best}, all candidates {mean}" in out
    assert "the targets' own entropy 0.0000" in out
    assert "each position's mean target for every candidate 0.6931" in out


def test_bad_input_exits_with_a_message(tmp_path, capsys):
    net = tmp_path / "net.txt"
    export.write_description(model.CurlingNet(model.TINY_ARCH), net)
    targets = one_hot_targets(tmp_path / "t.npz", [3])
    assert ordering.main([str(tmp_path / "absent.txt"), "--shot", "15", "--targets", targets]) == 1
    assert ordering.main([str(net), "--shot", "15", "--targets", str(tmp_path / "absent.npz")]) == 1
    assert capsys.readouterr().err.count("curling_training.ordering:") == 2
    with pytest.raises(SystemExit):
        ordering.main([str(net), "--shot", "15", "--targets", targets, "--positions", "0"])
