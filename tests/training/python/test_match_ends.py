import json
import os
import subprocess
import sys

import pytest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SCRIPT = os.path.join(REPO, "training", "match_ends.py")
sys.path.insert(0, os.path.join(REPO, "training"))
import match_ends  # noqa: E402

EMPTY = [[0.0, 0.0]] * 16


def stones(**placed):
    s = [list(p) for p in EMPTY]
    for k, xy in placed.items():
        s[int(k[1:])] = list(xy)
    return s


@pytest.mark.parametrize("placed, expected", [
    ({}, 0),
    ({"s0": (2.375, 4.88)}, 1),
    ({"s0": (2.375, 5.3), "s1": (2.375, 4.88)}, -1),
    ({"s0": (2.375, 4.88), "s2": (2.6, 5.0), "s1": (2.375, 5.9), "s4": (2.375, 6.5)}, 2),
    ({"s0": (2.375, 4.88 + 1.97)}, 1),   # the stone's edge over the ring still counts
    ({"s0": (2.375, 4.88 + 1.98)}, 0),
])
def test_house_count(placed, expected):
    assert match_ends.house_count(stones(**placed)) == expected


def test_scores_and_house_counts_follow_the_seats(tmp_path):
    # Game 1 seats A first, game 2 seats B first; scores are from seat 1.
    lines = [
        {"type": "shot", "game": 1, "end": 1, "shot": 0, "player": 1, "after": stones(s0=(2.375, 4.88))},
        {"type": "end", "game": 1, "end": 1, "first": 1, "score": -2},
        {"type": "end", "game": 1, "end": 2, "first": 1, "score": 1},
        {"type": "game", "game": 1, "names": ["A", "B"]},
        {"type": "shot", "game": 2, "end": 1, "shot": 1, "player": 2,
         "after": stones(s0=(2.375, 5.38), s1=(2.375, 4.88))},
        {"type": "end", "game": 2, "end": 1, "first": 1, "score": -3},
        {"type": "game", "game": 2, "names": ["B", "A"]},
    ]
    path = tmp_path / "games.jsonl"
    path.write_text("".join(json.dumps(r) + "\n" for r in lines))
    names, ends, shots = match_ends.read(str(path))
    scores, counts = match_ends.summarise(names, ends, shots, "A")
    assert scores == {True: [3], False: [-2, 1]}
    assert counts[False][0] == [1] and counts[True][1] == [1]
    scores, counts = match_ends.summarise(names, ends, shots, "B")
    assert scores == {True: [2, -1], False: [-3]}
    assert counts[True][0] == [-1] and counts[False][1] == [-1]
    out = subprocess.run([sys.executable, SCRIPT, str(path), "--name", "A"], check=True, capture_output=True,
                         text=True).stdout
    assert "with the hammer: 1 ends, +3.00 points an end (+3:1)" in out
    assert "without it: 2 ends, -0.50 points an end (-2:1 +1:1)" in out
    assert "the hammer in 1 of 3 ends (33.3%): with it scored in 100%, blank 0%, stolen on 0%" in out
    out = subprocess.run([sys.executable, SCRIPT, str(path), "--name", "B"], check=True, capture_output=True,
                         text=True).stdout
    assert "the hammer in 2 of 3 ends (66.7%): with it scored in 50%, blank 0%, stolen on 50%" in out


def test_bad_files_get_a_clear_error(tmp_path):
    for text in ("not json\n", '{"type": "end", "game": 1}\n{"type": "game", "game": 1, "names": ["A", "B"]}\n'):
        path = tmp_path / "games.jsonl"
        path.write_text(text)
        r = subprocess.run([sys.executable, SCRIPT, str(path)], capture_output=True, text=True)
        assert r.returncode == 1 and "cannot read" in r.stderr and "Traceback" not in r.stderr
    r = subprocess.run([sys.executable, SCRIPT, str(tmp_path / "missing.jsonl")], capture_output=True, text=True)
    assert r.returncode == 1 and "cannot read" in r.stderr
