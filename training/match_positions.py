#!/usr/bin/python3
"""The positions a player met in referee games, as a self-play record file,
so that the per-shot test (`curling-eval --data`) can choose shots in the
positions of real matches instead of the heuristic's self-play:

    /usr/bin/python3 training/match_positions.py OUT.bin referee-out/games.jsonl ... [--name NAME]

Every shot of NAME (every shot of the games without --name) becomes one
record: the end, the shot number, the stones before and after it, the shot
asked and thrown, the foul flag, and the end's final score (positive when
the odd-indexed stones scored) with its label. The header's policy names the
games' player.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match_ends  # noqa: E402
from curling_training import records  # noqa: E402
from curling_training.targets import label_of  # noqa: E402


def shot_rows(paths, name=None):
    """(shot record, end's final stones) of every shot of `name` in the
    games.jsonl files `paths`."""
    rows = []
    for path in paths:
        names, ends, shots = match_ends.read(path)
        final = {(e["game"], e["end"]): e["stones"] for e in ends}
        for s in shots:
            game = names.get(s["game"])
            if game is None or (name is not None and game[s["player"] - 1] != name):
                continue
            if (s["game"], s["end"]) in final:
                rows.append((s, final[(s["game"], s["end"])]))
    return rows


def write(out, rows, policy):
    rec = np.zeros(len(rows), records.RECORD_DTYPE)
    for i, (s, final) in enumerate(rows):
        r = rec[i]
        r["end"], r["shot"] = s["end"], s["shot"]
        r["before"], r["after"] = s["before"], s["after"]
        # The search's window, as the self-play records a heuristic's shot.
        r["u"], r["v"], r["spin"] = (s["asked"]["vx"] + 3.1) / 6.2, (s["asked"]["vy"] + 33.7) / 7, s["asked"]["spin"]
        r["asked_vx"], r["asked_vy"], r["asked_spin"] = s["asked"]["vx"], s["asked"]["vy"], s["asked"]["spin"]
        r["thrown_vx"], r["thrown_vy"], r["thrown_spin"] = s["thrown"]["vx"], s["thrown"]["vy"], s["thrown"]["spin"]
        r["foul"] = bool(s["foul"])
        # house_count counts for the even-indexed stones; records for the odd.
        r["end_score"] = -match_ends.house_count(final)
        r["label"] = label_of(r["end_score"])
    h = np.zeros(1, records.HEADER_DTYPE)
    h["magic"], h["version"], h["header_size"] = records.MAGIC, records.FORMAT_VERSION, records.HEADER_SIZE
    h["record_size"], h["record_count"] = records.RECORD_DTYPE.itemsize, len(rec)
    h["ends"] = len({(s["game"], s["end"]) for s, _ in rows})
    h["sigma1"], h["sigma2"], h["free_guard"] = 0.0725, 0.29, 5
    h["policy"] = policy.replace(",", " ").encode()[: records.POLICY_TEXT_SIZE - 1]
    tmp = out + ".part"
    with open(tmp, "wb") as f:
        f.write(h.tobytes())
        f.write(rec.tobytes())
    os.replace(tmp, out)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("out", help="the record file to write")
    p.add_argument("games", nargs="+", help="the referee's games.jsonl files")
    p.add_argument("--name", help="only this player's shots")
    args = p.parse_args(argv)
    try:
        rows = shot_rows(args.games, args.name)
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"match_positions.py: {e}")
    if not rows:
        sys.exit("match_positions.py: no shot of a finished end" + (f" of {args.name}" if args.name else ""))
    write(args.out, rows, f"referee:{args.name or 'every player'}")
    print(f"{len(rows)} positions in {args.out}")


if __name__ == "__main__":
    main()
