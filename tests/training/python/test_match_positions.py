"""Referee games turned into a record file for the per-shot test."""
import json
import os
import subprocess
import sys

import numpy as np
from conftest import REPO, program

from curling_training import records
from test_match_ends import EMPTY
from test_match_ends import stones as placed

SCRIPT = os.path.join(REPO, "training", "match_positions.py")


def shot(game, end, num, player, before, after):
    return {"type": "shot", "game": game, "end": end, "shot": num, "player": player,
            "asked": {"vx": 0.1, "vy": -30.2, "spin": 1}, "thrown": {"vx": 0.12, "vy": -30.1, "spin": 1},
            "before": before, "after": after, "foul": num == 1, "ms": 5, "charged": 0, "remaining": [1, 1]}


def test_a_players_shots_become_records_that_the_programs_read(tmp_path):
    a = placed(s0=(2.375, 5.0))
    b = placed(s0=(2.375, 5.0), s1=(2.375, 4.9))
    final = placed(s0=(2.375, 5.0), s1=(2.375, 4.9), s3=(2.4, 4.95))  # odd stones count 2
    lines = [shot(1, 1, 0, 1, EMPTY, a), shot(1, 1, 1, 2, a, b), shot(1, 1, 2, 1, b, b),
             {"type": "end", "game": 1, "end": 1, "first": 1, "stones": final, "score": -2},
             {"type": "game", "game": 1, "names": ["alpha", "beta"], "total": [0, 2], "result": "0-1"},
             shot(2, 1, 0, 2, EMPTY, a),  # a game whose end never finished: left out
             {"type": "game", "game": 2, "names": ["beta", "alpha"], "total": [0, 0], "result": "1/2-1/2"}]
    games = tmp_path / "games.jsonl"
    games.write_text("".join(json.dumps(x) + "\n" for x in lines))
    out = tmp_path / "alpha.bin"
    subprocess.run([sys.executable, SCRIPT, str(out), str(games), "--name", "alpha"], check=True,
                   capture_output=True)
    r = records.open_records(str(out)).records
    assert list(r["shot"]) == [0, 2] and np.array_equal(r["before"][1], np.array(b, np.float32))
    assert list(r["end_score"]) == [2, 2] and list(r["label"]) == [1, 1]
    assert np.isclose(r["u"][0], (0.1 + 3.1) / 6.2) and np.isclose(r["v"][0], (-30.2 + 33.7) / 7)
    dumped = subprocess.run([program("curling-selfplay", "CURLING_SELFPLAY"), "dump", str(out)], check=True,
                            capture_output=True, text=True).stdout.splitlines()
    assert len(dumped) == 2 and json.loads(dumped[1])["before"][1] == [2.375, 4.9]
    # Without --name every shot counts.
    subprocess.run([sys.executable, SCRIPT, str(out), str(games)], check=True, capture_output=True)
    assert len(records.open_records(str(out)).records) == 3
    # A file that is not the referee's, or one without the player, is refused.
    (tmp_path / "bad.jsonl").write_text('{"type": "shot", "game": 1\n')
    for args in ([str(tmp_path / "bad.jsonl")], [str(games), "--name", "gamma"]):
        bad = subprocess.run([sys.executable, SCRIPT, str(tmp_path / "x.bin")] + args, capture_output=True,
                             text=True)
        assert bad.returncode == 1 and "match_positions.py:" in bad.stderr and "Traceback" not in bad.stderr
    assert not (tmp_path / "x.bin").exists()
