#!/usr/bin/python3
"""Where a player wins and loses its points in a series: reads the referee's
games.jsonl and prints, per player name, its mean score per end with the
hammer (the last stone) and without, the distribution of those scores, the
share of the ends in which it had the hammer and how its ends with it went
(scored, which hands the hammer over, blank or stolen on, which keep it), and
the mean house count for it after each shot of the end (as the end would be
scored if it stopped there).

    /usr/bin/python3 training/match_ends.py referee-out/games.jsonl [--name NAME]
"""
import argparse
import collections
import json
import math
import sys

TEE_X, TEE_Y = 2.375, 4.88
SCORE_RADIUS = 1.83 + 0.145  # house radius plus a stone's: its centre closer than this counts


def house_count(stones):
    """The end's score if it stopped with these stones, from the side that
    threw stone 0 (even indices): positive when that side counts."""
    near = sorted((math.hypot(x - TEE_X, y - TEE_Y), i % 2) for i, (x, y) in enumerate(stones)
                  if not (x == 0 and y == 0) and math.hypot(x - TEE_X, y - TEE_Y) < SCORE_RADIUS)
    if not near:
        return 0
    side, count = near[0][1], 0
    for _, s in near:
        if s != side:
            break
        count += 1
    return count if side == 0 else -count


def read(path):
    names, ends, shots = {}, [], []
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            r = json.loads(line)
            kind = r.get("type")
            if kind == "game":
                names[r["game"]] = r["names"]
            elif kind == "end":
                ends.append(r)
            elif kind == "shot":
                shots.append(r)
    return names, ends, shots


def summarise(names, ends, shots, name):
    """Per hammer (True) and no hammer (False): the name's end scores, and
    per shot number its mean house count after the shot."""
    scores = {True: [], False: []}
    counts = {True: collections.defaultdict(list), False: collections.defaultdict(list)}
    for e in ends:
        game = names.get(e["game"])
        if not game or name not in game:
            continue
        seat = game.index(name) + 1
        own = e["score"] if seat == 1 else -e["score"]
        scores[e["first"] != seat].append(own)
    for s in shots:
        game = names.get(s["game"])
        if not game or name not in game:
            continue
        seat = game.index(name) + 1
        first = s["player"] if s["shot"] % 2 == 0 else 3 - s["player"]
        count = house_count(s["after"])
        counts[first != seat][s["shot"]].append(count if first == seat else -count)
    return scores, counts


def report(names, ends, shots, name, out=sys.stdout):
    scores, counts = summarise(names, ends, shots, name)
    print(f"{name}:", file=out)
    for hammer in (True, False):
        v = scores[hammer]
        label = "with the hammer" if hammer else "without it"
        if not v:
            print(f"  {label}: no ends", file=out)
            continue
        spread = " ".join(f"{k:+d}:{n}" for k, n in sorted(collections.Counter(v).items()))
        print(f"  {label}: {len(v)} ends, {sum(v) / len(v):+.2f} points an end ({spread})", file=out)
        after = " ".join(f"{sum(counts[hammer][k]) / len(counts[hammer][k]):+.2f}" if counts[hammer][k] else "-"
                         for k in range(16))
        print(f"    house after shots 0-15: {after}", file=out)
    held, total = len(scores[True]), len(scores[True]) + len(scores[False])
    if held:
        # Scoring gives the hammer up; a blank or a steal keeps it.
        sign = collections.Counter((s > 0) - (s < 0) for s in scores[True])
        print(f"  the hammer in {held} of {total} ends ({100 * held / total:.1f}%): with it scored in"
              f" {100 * sign[1] / held:.0f}%, blank {100 * sign[0] / held:.0f}%,"
              f" stolen on {100 * sign[-1] / held:.0f}%", file=out)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("games", help="the referee's games.jsonl")
    p.add_argument("--name", action="append", help="a player's name (default: every name in the file)")
    args = p.parse_args(argv)
    try:
        names, ends, shots = read(args.games)
        wanted = args.name or sorted({n for pair in names.values() for n in pair})
        for name in wanted:
            report(names, ends, shots, name)
    except (OSError, ValueError, KeyError, TypeError, IndexError) as e:
        sys.exit(f"match_ends: cannot read {args.games}: {e!r}")


if __name__ == "__main__":
    main()
