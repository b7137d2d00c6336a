"""The whole training run: self-play positions, targets, sixteen networks.

Stages, each resumable (a stage whose output exists is skipped):
1. self-play ends (generate.py; Dask, on this machine or a cluster);
2. for shot 15 down to 0: candidate targets with curling-targets (shot 15
   from the throws' end results, shot 14 from the heuristic playing the end
   out, earlier shots from the next network's search in the positions the
   throws leave), then the network for the shot,
   trained from the next shot's network as its starting point, exported as
   `{shot + 1}net.txt`, and for the shots in `mine` trained on with the
   candidates its own search rates best added, before the shot below
   learns from it;
3. a report (report.json) and a plot of the losses (losses.png).
"""
import filecmp
import json
import multiprocessing
import os
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
import torch

from . import encoder, export, model, records, train, worth
from .targets import (REPO, TARGETS_BIN, best_of_each, draw_candidates, jittered, screened_candidates,
                      shot_candidates, with_hammer_cost)

SELFPLAY_BIN = os.environ.get("CURLING_SELFPLAY", os.path.join(REPO, "build", "bin", "curling-selfplay"))


def _own_picks(rounds, positions=12000, epochs=1):
    """One shot's rounds of its own picks in `FULL`: the 16 best rated of
    1500 candidates per spin on `positions` positions, `epochs` at lr 1e-3."""
    return {"samples": 1500, "keep": 16, "positions": positions, "rounds": rounds, "epochs": epochs, "lr": 1e-3}


FULL = {
    "seed": 2,
    "shards": 48, "ends_per_shard": 1000, "policy": "heuristic:0.8,random:0.2",
    # Per position: uniform candidates and as many where shots matter (draws
    # around the tee, takeouts); the last shot also gets a jittered copy of
    # every position, since its targets cost throws only.
    "positions": 24000, "candidates": 8, "shot_candidates": 8, "jitter_last": [1, 0.08], "focus": 0.5,
    # Shots 0-7 change an end's score little: a third of the positions; the
    # last shot's targets cost throws only: twice as many.
    "positions_early": 8000, "positions_last": 48000,
    "throws_last": 16, "throws": 4, "inner_samples": 48,
    # Shot 14's targets from the heuristic playing the last stone instead of
    # network 15's search: the value of a shot against a strong last stone.
    # Its last stone is thrown 8 times per throw: the choice costs far more.
    "heuristic_rest": {"shots": [14], "throws": 2, "last_throws": 8},
    # The last shot also learns from the best 16 of 256 uniform candidates
    # by 2 throws each: its network then chose better last stones (the best
    # 8 of 128, and 4 of 64, gained less).
    "screen": {"shots": [15], "candidates": 256, "keep": 16, "throws": 2},
    # Shots 13 and 12 learn from the best 16 of 256 uniform candidates by one
    # throw and the next network's search at 24 per spin: shot 13's network
    # then chose shots 0.05-0.08 points better, shot 12's 0.09-0.11 (the
    # house's score, as at shot 15, is a poor guide while the other side
    # still throws).
    # Shot 14's candidates screened the same way, with the heuristic's
    # targets on the best 16, chose no better; the screen's own ratings as
    # targets chose worse (they value a shot against a small search's
    # last stone).
    "screen_search": {"shots": [13, 12], "candidates": 256, "keep": 16, "throws": 1, "samples": 24},
    # Every network then trains on with the 16 candidates its own
    # search rates best (of 1500 per spin) on a sample of its positions,
    # in rounds: the choices of a search among thousands are mostly
    # overrated ones, and this shows the network those. At shot 15 the
    # third round gained nothing clear; at shot 14 each of five gained at
    # 150 or 1500 per spin. Shots 13 and 12 gained nothing clear from one
    # round on their plain targets, but with the screened candidates each
    # round gained (shot 13: 0.13 points in three at 20 000 per spin).
    # Below them the rounds pay on the plain targets too (at 20 000 per
    # spin, shot 11: 0.07 points in three, shot 10: 0.07 in two; shot 9:
    # nothing clear; shot 8: 0.05-0.07 at 150 and 1500 per spin; shot 7:
    # nothing clear). Shots 8-0 take two rounds, about 6 min a shot.
    "mine": {**{str(shot): _own_picks(2) for shot in range(16)},
             "15": _own_picks(2, positions=24000), "14": _own_picks(5, epochs=2), "13": _own_picks(3),
             "11": _own_picks(3)},
    # Shots 14 and 15 take the slower last-shot architecture: at shot 14 it
    # chose shots 0.1-0.2 points better (with 1500 candidates per spin) on
    # two sets of targets, and it makes shot 13's targets 3 times costlier.
    "arch": model.DEFAULT_ARCH, "arch_last": model.LAST_ARCH, "arch_last_shots": [14, 15],
    # Late shots decide most of an end, so they get the most training.
    # A network that cannot start from the next shot's gets more epochs.
    "epochs_last": 5, "epochs": 2, "epochs_early": 2, "epochs_fresh": 4, "lr": 3e-3, "positions_per_batch": 16,
    "val_fraction": 0.05, "export_tolerance": 1e-5,
}

QUICK = dict(FULL, shards=2, ends_per_shard=3, positions=6, candidates=6, throws_last=2, throws=2,
             inner_samples=3, arch=model.TINY_ARCH, arch_last=model.TINY_LAST_ARCH, epochs_last=1, epochs=1,
             epochs_early=1, shot_candidates=2, jitter_last=[1, 0.05], positions_early=4, positions_last=6,
             heuristic_rest={"shots": [14], "throws": 1, "last_throws": 2},
             screen={"shots": [15], "candidates": 4, "keep": 1, "throws": 1},
             screen_search={"shots": [12], "candidates": 4, "keep": 2, "throws": 1, "samples": 3},
             heuristic_picks={"shots": [14], "keep": 2}, heuristic_reply={"shots": [13], "throws": 1},
             rank={"shots": [15, 12], "weight": 1.0, "temperature": 0.3},
             mine={str(k): {"samples": 3, "keep": 2, "positions": 4, "rounds": 1, "epochs": 1, "lr": 1e-3}
                   for k in (15, 12)})

# A next generation (`train.py --previous DIR`): its self-play mixes the
# search of the previous generation's networks (copied into the run as
# `previous/`) with the heuristic's shots and random ones, so that the
# positions are those the player's own play reaches, and each network
# starts from the previous generation's network of its shot. Shots 15 and
# 14 keep theirs: their targets do not come from the chain, and they cost
# most to make. Rounds of own picks gained nothing here against the
# heuristic: two at shots 13, 11 and 9 and one at 12, 10 and 8 scored 10%
# over 60 games (4.0 points a game behind, this configuration 4.1), and two
# at 13, 11 and 9 alone 8.3% (5.4 behind), for 20-30 min more.
# Valuing ends by their worth in the match (`hammer_cost`: a score with
# the last stone costs it for the next end) lost more against the
# heuristic: 2.5% over 40 games with {"shots": [15, 14]}, this
# configuration 11.25% on the same seeds, so neither configuration has it.
# A self-play of the previous set against the heuristic, one mix a side
# ("network:{previous}:500:0.85,random:0.15|heuristic:0.85,random:0.15",
# with network 15 retrained and a round of its own picks) scored 5% on
# those seeds, so the policy stays the mixed one. On that kind of
# self-play, a chain of the odd shots' networks alone with targets after
# the heuristic's reply (`heuristic_reply` at shots 13 down to 1, each a
# fine-tune of the shipped network) gained nothing either: 20.0% over 60
# games, the set shipped then 19.2% on the same seeds.
NEXT = dict(FULL, shards=32, ends_per_shard=500, seed=31,
            policy="network:{previous}:500:0.45,heuristic:0.4,random:0.15", previous=True, reuse=[15, 14],
            positions=12000, screen_search={"shots": [], "candidates": 256, "keep": 16, "throws": 1, "samples": 24},
            mine={}, epochs=1, epochs_early=1, lr=1e-3)
QUICK_NEXT = dict(QUICK, policy="network:{previous}:3:0.5,heuristic:0.3,random:0.2", previous=True, reuse=[15],
                  epochs=1, epochs_early=1, lr=1e-3)


def log(msg):
    print(time.strftime("%H:%M:%S"), msg, flush=True)


def stop_on_term():
    """SIGTERM ends the process as Ctrl-C does: by an exception, on which
    `subprocess.run` kills its child. Python's default ends the process at
    once and leaves the child running beside the run that resumes this one."""
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))


class Pipeline:
    def __init__(self, run_dir, config, threads=None, workers=None, scheduler=None, train_threads=None,
                 previous=None):
        self.dir = os.path.abspath(run_dir)
        self.threads = threads or os.cpu_count()
        # PyTorch on a CPU gains little past a few threads and loses much when
        # the machine is oversubscribed.
        self.train_threads = train_threads or min(self.threads, 6)
        self.workers, self.scheduler = workers, scheduler
        os.makedirs(self.dir, exist_ok=True)
        cfg_path = self.path("config.json")
        if os.path.exists(cfg_path):
            with open(cfg_path) as f:
                saved = json.load(f)
            if saved != json.loads(json.dumps(config)):
                raise SystemExit(f"{cfg_path} holds another configuration; use a new run folder")
        else:
            _write_json(cfg_path, config)
        self.cfg = config
        if config.get("previous"):
            self._keep_previous(previous)
        self.report_file = "report.json"
        self.report = _read_json(self.path(self.report_file), {"networks": {}, "stages": {}})

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _keep_previous(self, source):
        """Copies the previous generation's sixteen networks into the run, so
        that a resumed run goes on from the same ones."""
        kept = self.path("previous")
        names = [f"{k}net.txt" for k in range(1, 17)]
        if os.path.isdir(kept) and all(os.path.exists(os.path.join(kept, n)) for n in names):
            if source and not all(filecmp.cmp(os.path.join(source, n), os.path.join(kept, n), shallow=False)
                                  for n in names):
                raise SystemExit(f"{kept} holds another previous generation; use a new run folder")
            return
        if not source:
            raise SystemExit("a next generation needs the previous generation's networks (--previous DIR)")
        missing = [n for n in names if not os.path.exists(os.path.join(source, n))]
        if missing:
            raise SystemExit(f"{source} lacks {', '.join(missing)}")
        os.makedirs(kept + ".part", exist_ok=True)
        for n in names:
            shutil.copyfile(os.path.join(source, n), os.path.join(kept + ".part", n))
        if os.path.isdir(kept):
            shutil.rmtree(kept)
        os.replace(kept + ".part", kept)

    def previous_net(self, shot):
        """The previous generation's network of `shot`, or None in a first
        generation."""
        return self.path("previous", f"{shot + 1}net.txt") if self.cfg.get("previous") else None

    def reuse_previous(self):
        """Copies the networks that this generation keeps (`reuse`) into
        nets/, for the shots in `hammer_cost` with their outputs moved to
        the match's worth; returns their shots."""
        reused = reused_shots(self.cfg)
        os.makedirs(self.path("nets"), exist_ok=True)
        for shot in reused:
            if shot in hammer_cost_shots(self.cfg):
                self.at_match_worth(shot)
                continue
            if not os.path.exists(self.net_file(shot)):
                shutil.copyfile(self.previous_net(shot), self.net_file(shot) + ".part")
                os.replace(self.net_file(shot) + ".part", self.net_file(shot))
            self.report["networks"].setdefault(str(shot), {})["targets_by"] = "the previous generation's network"
        self.save_report()
        return reused

    def at_match_worth(self, shot):
        """The previous generation's network of `shot`, its outputs moved to
        the end's worth in the match (`worth.at_match_worth`)."""
        entry = self.report["networks"].setdefault(str(shot), {})
        if not os.path.exists(self.net_file(shot)):
            previous = self.previous_net(shot)
            net = worth.at_match_worth(export.read_description(previous, arch_of(self.cfg, shot)))
            export.write_description(net, self.net_file(shot), decimals=export.decimals_of(previous))
        entry["targets_by"] = "the previous generation's network, at the match's worth"
        self.save_report()

    def save_report(self):
        _write_json(self.path(self.report_file), self.report)

    def run(self):
        torch.set_num_threads(self.train_threads)
        self.selfplay()
        positions = self.positions()
        reused = self.reuse_previous()
        last = None
        if 15 not in reused:
            self.targets(15, positions[15])
            if self.needs_next_net(14):
                self.train(15)
                self.mine(15, positions[15])
            else:
                # Nothing before it learns from network 15: it trains beside the chain.
                last = multiprocessing.get_context("spawn").Process(
                    target=_train_last, args=(self.dir, self.cfg, self.train_threads))
                last.start()
        for shot in range(14, -1, -1):
            if shot in reused:
                continue
            if last is not None and self.source_shot(shot) == 15:
                self._join_last(last)
                last = None
            self.targets(shot, positions[shot])
            self.train(shot)
            self.mine(shot, positions[shot])
        if last is not None:
            self._join_last(last)
        self.plot()
        log(f"networks in {self.path('nets')}")

    def _join_last(self, last):
        last.join()
        if last.exitcode != 0:
            raise SystemExit("training the last shot's network failed")
        entry = _read_json(self.path(LAST_REPORT), {"networks": {}})["networks"].get("15", {})
        self.report["networks"].setdefault("15", {}).update(entry)
        self.save_report()

    # Stage 1.
    def selfplay(self):
        out = self.path("selfplay")
        done = self.path("selfplay", "complete")
        if os.path.exists(done):
            return
        t0 = time.time()
        cmd = [sys.executable, os.path.join(REPO, "training", "generate.py"), "--shards", str(self.cfg["shards"]),
               "--ends-per-shard", str(self.cfg["ends_per_shard"]), "--seed", str(self.cfg["seed"]),
               "--out", out, "--policy", self.policy(), "--selfplay", SELFPLAY_BIN]
        cmd += ["--scheduler", self.scheduler] if self.scheduler else ["--workers", str(self.workers or self.threads)]
        log("self-play: " + " ".join(cmd[2:]))
        subprocess.run(cmd, check=True)
        open(done, "w").close()
        self.report["stages"]["selfplay"] = {"seconds": round(time.time() - t0, 1)}
        self.save_report()

    def policy(self):
        """The self-play policy, with `{previous}` standing for the previous
        generation's networks in the run."""
        previous = self.path("previous")
        if "{previous}" in self.cfg["policy"] and any(c in previous for c in ":,|"):
            raise SystemExit(f"the run folder {self.dir} may not hold ':', ',' or '|' in a next generation")
        return self.cfg["policy"].replace("{previous}", previous)

    def positions(self):
        """Distinct `before` positions per shot number from the self-play data."""
        files = sorted(f for f in os.listdir(self.path("selfplay")) if f.endswith(".bin"))
        recs = [records.open_records(self.path("selfplay", f)).records for f in files]
        shot = np.concatenate([r["shot"] for r in recs])
        before = np.concatenate([np.asarray(r["before"], np.float32) for r in recs])
        out = []
        for k in range(16):
            rng = np.random.default_rng([self.cfg["seed"], k])
            st = before[shot == k]
            flat = np.ascontiguousarray(st.reshape(len(st), 32)).view(np.dtype((np.void, 128)))
            _, first = np.unique(flat, return_index=True)
            st = st[np.sort(first)]
            limit = self.cfg["positions"] if k >= 8 else self.cfg.get("positions_early", self.cfg["positions"])
            if k == 15:
                limit = self.cfg.get("positions_last", limit)
            if len(st) > limit:
                st = st[np.sort(rng.choice(len(st), limit, replace=False))]
            if k == 15 and self.cfg.get("jitter_last"):
                copies, sigma = self.cfg["jitter_last"]
                st = np.concatenate([st] + [jittered(rng, st, sigma) for _ in range(copies)])
            out.append(st)
        return out

    def needs_next_net(self, shot):
        """Whether shot's targets come from network shot + 1."""
        return self.source_shot(shot) == shot + 1

    def source_shot(self, shot):
        """The shot whose network's searches make shot's targets: the next
        one, the one after the heuristic's reply (`heuristic_reply`), or none
        (the last shot, the heuristic playing the end out)."""
        if shot == 15 or shot in heuristic_shots(self.cfg):
            return None
        if shot in reply_shots(self.cfg):
            return shot + 2 if shot + 2 <= 15 else None
        return shot + 1

    def targets_by(self, shot):
        """What shot's targets come from, for the report."""
        source = self.source_shot(shot)
        if shot == 15:
            return "throws"
        if shot in heuristic_shots(self.cfg):
            return "heuristic"
        by = f"network {source + 1}" if source is not None else "the end's score"
        return f"heuristic reply, {by}" if shot in reply_shots(self.cfg) else by

    def net_file(self, shot):
        return self.path("nets", f"{shot + 1}net.txt")

    # Stage 2a.
    def targets(self, shot, stones):
        out = self.path("targets", f"shot{shot:02d}.npz")
        if os.path.exists(out):
            return
        os.makedirs(self.path("targets"), exist_ok=True)
        t0 = time.time()
        # The first shot of an end has a single position, the empty sheet: it
        # gets as many candidates as the other early shots, all there.
        m = max(self.cfg["candidates"], self.cfg["candidates"] * self.cfg.get("positions_early", self.cfg["positions"])
                // max(1, len(stones)))
        rng = np.random.default_rng([self.cfg["seed"], shot])
        pi = np.repeat(np.arange(len(stones)), m)
        u, v, spin = draw_candidates(rng, len(pi), self.cfg["focus"])
        parts = [(pi, u, v, spin)]
        if self.cfg.get("shot_candidates", 0):
            parts.append(shot_candidates(rng, stones, self.cfg["shot_candidates"]))
        screen = self.cfg.get("screen", {})
        if shot in screen.get("shots", []):
            log(f"shot {shot}: screening {screen['candidates']} candidates per position")
            parts.append(screened_candidates(rng, stones, shot, screen["candidates"], screen["keep"],
                                             screen["throws"], self.cfg["seed"] * 100 + shot, threads=self.threads))
        by_search = self.cfg.get("screen_search", {})
        if shot in by_search.get("shots", []) and self.needs_next_net(shot):
            log(f"shot {shot}: screening {by_search['candidates']} candidates per position by network "
                f"{self.source_shot(shot) + 1}'s search")
            parts.append(self.screened_by_search(shot, stones, rng, by_search, out))
        near = self.cfg.get("heuristic_picks", {})
        if shot in near.get("shots", []):
            parts.append(self.heuristic_picks(shot, stones, near["keep"], self.cfg["seed"] * 100 + shot, out))
        pi, u, v, spin = (np.concatenate(column) for column in zip(*parts))
        log(f"shot {shot}: targets for {len(pi)} candidates on {len(stones)} positions")
        rows = self.candidate_targets(shot, stones, pi, u, v, spin, self.cfg["seed"] * 100 + shot, out)
        _save_targets(out, stones, pi, u, v, spin, rows)
        entry = self.report["networks"].setdefault(str(shot), {})
        entry["targets_seconds"] = round(time.time() - t0, 1)
        entry["targets_by"] = self.targets_by(shot)
        self.save_report()

    def candidate_targets(self, shot, stones, pi, u, v, spin, seed, scratch):
        """curling-targets' rows (N, 8) for candidates (pi, u, v, spin) on
        `stones`: the seven-class target and the next network's predicted
        points."""
        last = shot == 15
        by_heuristic = shot in heuristic_shots(self.cfg) and not last
        reply = shot in reply_shots(self.cfg) and not by_heuristic and not last
        throws = (self.cfg["throws_last"] if last else
                  self.cfg["heuristic_rest"]["throws"] if by_heuristic else
                  self.cfg["heuristic_reply"].get("throws", self.cfg["throws"]) if reply else self.cfg["throws"])
        args = ["--throws", str(throws), "--seed", str(seed)]
        if by_heuristic:
            args += ["--heuristic-rest", "--last-throws", str(self.cfg["heuristic_rest"].get("last_throws", 1))]
        elif reply:
            args += ["--heuristic-reply"]
            if self.cfg["heuristic_reply"].get("play_out"):
                args += ["--play-out", "--last-throws", str(self.cfg["heuristic_reply"].get("last_throws", 1))]
        source = self.source_shot(shot)
        if source is not None:
            args += ["--next-net", self.net_file(source), "--samples", str(self.cfg["inner_samples"])]
        return self.hammer_cost(shot, self.run_jobs(stones[pi], shot, args, scratch, 8, u, v, spin))

    def hammer_cost(self, shot, rows):
        """Rows of curling-targets, for the shots in `hammer_cost` moved from
        the end's score to its worth in the match (`with_hammer_cost`). Those
        are the shots whose targets come from the end's score itself: the
        networks that learn from them pass the worth on down the chain."""
        if shot in hammer_cost_shots(self.cfg):
            rows = rows.copy()
            rows[:, :7] = with_hammer_cost(rows[:, :7])
        return rows

    def screened_by_search(self, shot, stones, rng, screen, scratch, chunk_positions=2048):
        """The `keep` best of `candidates` uniform candidates per position, by
        a cheap target of their own (`throws` throws, the next network's
        search at `samples` per spin), as (position index, u, v, spin).
        Before the last shot the house as a throw leaves it says little of
        the shot's worth, since the other side still throws; the next
        network's rating of the answer says more."""
        count, keep = screen["candidates"], screen["keep"]
        side = 1.0 if shot % 2 == 0 else -1.0
        source = self.source_shot(shot)
        picked = []
        for a in range(0, len(stones), chunk_positions):
            n = min(chunk_positions, len(stones) - a)
            pi = np.repeat(np.arange(a, a + n), count)
            u, v, spin = draw_candidates(rng, len(pi), focus=0.0)
            args = ["--throws", str(screen["throws"]), "--seed", str(self.cfg["seed"] * 100 + shot + 7 * a),
                    "--next-net", self.net_file(source), "--samples", str(screen["samples"])]
            rows = self.hammer_cost(shot, self.run_jobs(stones[pi], shot, args, scratch + ".screen", 8, u, v, spin))
            sel = best_of_each(rng, side * expected(rows[:, :7]), count, keep)
            picked.append((pi[sel], u[sel], v[sel], spin[sel]))
        return tuple(np.concatenate(column) for column in zip(*picked))

    def run_jobs(self, stones, shot, args, scratch, width, u=0, v=0, spin=0):
        """curling-targets with `args` on one job per position of `stones`
        (with candidate u, v, spin) at `shot`, through files beside
        `scratch`; returns its output as rows of `width` floats."""
        jobs = np.zeros((len(stones), 36), np.float32)
        jobs[:, :32] = stones.reshape(-1, 32)
        jobs[:, 32], jobs[:, 33], jobs[:, 34], jobs[:, 35] = u, v, spin, shot
        # Named by process: a child left over from a stopped run must not
        # write into the files of the run that resumes it.
        jobs_path, rows_path = f"{scratch}.{os.getpid()}.jobs", f"{scratch}.{os.getpid()}.rows"
        try:
            jobs.tofile(jobs_path)
            subprocess.run([TARGETS_BIN, "--jobs", jobs_path, "--out", rows_path, "--threads", str(self.threads)]
                           + args, check=True)
            return np.fromfile(rows_path, np.float32).reshape(-1, width)
        finally:
            for path in (jobs_path, rows_path):
                if os.path.exists(path):
                    os.remove(path)

    # Stage 2b.
    def train(self, shot):
        entry = self.report["networks"].setdefault(str(shot), {})
        if os.path.exists(self.net_file(shot)) and "val_loss" in entry:
            return
        t0 = time.time()
        data = train.CandidateSet.load(self.path("targets", f"shot{shot:02d}.npz"))
        tr, va = data.split(self.cfg["val_fraction"], self.cfg["seed"])
        torch.manual_seed(self.cfg["seed"] * 100 + shot)
        net = model.CurlingNet(arch_of(self.cfg, shot))
        # The network whose searches made the targets is a close start.
        source = self.source_shot(shot)
        previous = self.previous_net(shot)
        if previous:
            # The previous generation's network of this shot is closer still.
            net, warm = export.read_description(previous, arch_of(self.cfg, shot)), True
            if hammer_cost_shots(self.cfg):
                # Its outputs moved to the match's worth first: fine-tuned
                # from the end's score instead, the chain's networks lost
                # what told positions apart and threw the first stones away.
                net = worth.at_match_worth(net)
        else:
            warm = source is not None and arch_of(self.cfg, shot) == arch_of(self.cfg, source)
            if warm:
                net.load_state_dict(torch.load(self.path("checkpoints", f"shot{source:02d}.final.pt")))
        os.makedirs(self.path("checkpoints"), exist_ok=True)
        if shot == 15:
            epochs = self.cfg["epochs_last"]
        elif not warm:
            epochs = self.cfg.get("epochs_fresh", self.cfg["epochs"])
        else:
            epochs = self.cfg["epochs"] if shot >= 8 else self.cfg["epochs_early"]
        log(f"shot {shot}: training on {len(tr.target)} candidates, validating on {len(va.target)}")
        history = train.train(net, tr, va, epochs, checkpoint=self.path("checkpoints", f"shot{shot:02d}.pt"),
                              lr=self.cfg["lr"], positions_per_batch=self.cfg["positions_per_batch"],
                              seed=self.cfg["seed"], log=lambda s: log(f"shot {shot}: {s}"),
                              rank=rank_of(self.cfg, shot))
        torch.save(net.state_dict(), self.path("checkpoints", f"shot{shot:02d}.final.pt"))
        os.makedirs(self.path("nets"), exist_ok=True)
        decimals = export.fewest_decimals(net, sample_planes(data, self.cfg["seed"]), self.cfg["export_tolerance"])
        export.write_description(net, self.net_file(shot), decimals=decimals)
        entry["decimals"] = decimals
        entry.update({
            "train_candidates": int(len(tr.target)), "val_candidates": int(len(va.target)),
            "val_target_entropy": round(train.target_entropy(va), 4),
            "history": [[e, round(a, 4), round(b, 4)] for e, a, b in history],
            "val_loss": round(history[-1][2], 4), "train_seconds": round(time.time() - t0, 1),
        })
        self.save_report()

    # Stage 2c.
    def mine(self, shot, stones):
        """Rounds of the network's own picks: its search on a sample of the
        positions keeps the candidates it rates best, they get targets like
        every other candidate, and the network trains on with them added.
        The search's best-rated shots are where the network errs to its own
        cost (the winner's curse); this shows it those errors."""
        mine = self.cfg.get("mine", {}).get(str(shot))
        if not mine:
            return
        entry = self.report["networks"].setdefault(str(shot), {})
        for r in range(1, mine.get("rounds", 1) + 1):
            done = entry.get("mined", [])
            if len(done) >= r:
                continue
            t0 = time.time()
            rng = np.random.default_rng([self.cfg["seed"], shot, r])
            count = min(len(stones), mine["positions"])
            chosen = np.sort(rng.choice(len(stones), count, replace=False))
            out = self.path("targets", f"shot{shot:02d}.mined{r}.npz")
            if not os.path.exists(out):
                log(f"shot {shot}: round {r}: the network's best {mine['keep']} of {2 * mine['samples']} "
                    f"candidates on {count} positions")
                pi, u, v, spin, rating = self.picks(shot, stones, chosen, mine["samples"], mine["keep"],
                                                    self.cfg["seed"] * 100 + shot + 10 * r, out)
                rows = self.candidate_targets(shot, stones, pi, u, v, spin,
                                              self.cfg["seed"] * 1000 + shot + 10 * r, out)
                _save_targets(out, stones, pi, u, v, spin, rows, rating=rating)
            mined_seconds = time.time() - t0
            t0 = time.time()
            parts = [self.path("targets", f"shot{shot:02d}.npz")]
            parts += [self.path("targets", f"shot{shot:02d}.mined{k}.npz") for k in range(1, r + 1)]
            data = train.CandidateSet.load_many(parts)
            tr, va = data.split(self.cfg["val_fraction"], self.cfg["seed"])
            net = model.CurlingNet(arch_of(self.cfg, shot))
            final = self.path("checkpoints", f"shot{shot:02d}.final.pt")
            net.load_state_dict(torch.load(final))
            log(f"shot {shot}: round {r}: training on {len(tr.target)} candidates")
            history = train.train(net, tr, va, mine["epochs"],
                                  checkpoint=self.path("checkpoints", f"shot{shot:02d}.mined{r}.pt"),
                                  lr=mine["lr"], positions_per_batch=self.cfg["positions_per_batch"],
                                  seed=self.cfg["seed"] + r, log=lambda s: log(f"shot {shot}: round {r}: {s}"),
                                  rank=rank_of(self.cfg, shot))
            d = np.load(out)
            side = 1.0 if shot % 2 == 0 else -1.0
            gap = float((7.0 * d["rating"] - side * expected(d["target"])).mean())
            torch.save(net.state_dict(), final + ".part")
            os.replace(final + ".part", final)
            decimals = export.fewest_decimals(net, sample_planes(data, self.cfg["seed"]),
                                              self.cfg["export_tolerance"])
            export.write_description(net, self.net_file(shot), decimals=decimals)
            entry["decimals"] = decimals
            entry.setdefault("mined", []).append({
                "positions": int(count), "candidates": int(len(d["pi"])), "rated_minus_target_points": round(gap, 4),
                "val_loss": round(history[-1][2], 4), "train_candidates": int(len(tr.target)),
                "mine_seconds": round(mined_seconds, 1), "train_seconds": round(time.time() - t0, 1)})
            self.save_report()

    def picks(self, shot, stones, chosen, samples, keep, seed, scratch):
        """The `keep` candidates that the search of network `shot` rates best
        among its 2 x `samples` on each position `chosen`, as (position
        index, u, v, spin, rating)."""
        rows = self.run_jobs(stones[chosen], shot, ["--picks", str(keep), "--search-net", self.net_file(shot),
                                                    "--samples", str(samples), "--seed", str(seed)], scratch, 4)
        return np.repeat(chosen, keep), rows[:, 0], rows[:, 1], rows[:, 2].astype(np.int64), rows[:, 3]

    def heuristic_picks(self, shot, stones, keep, seed, scratch):
        """The heuristic's shot on every position and `keep` - 1 noisy throws
        of it, as (position index, u, v, spin)."""
        rows = self.run_jobs(stones, shot, ["--heuristic-picks", str(keep), "--seed", str(seed)], scratch, 4)
        return np.repeat(np.arange(len(stones)), keep), rows[:, 0], rows[:, 1], rows[:, 2].astype(np.int64)

    # Stage 3.
    def plot(self):
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        fig, axes = plt.subplots(4, 4, figsize=(14, 11), sharex=False)
        for shot in range(16):
            ax = axes[shot // 4][shot % 4]
            hist = self.report["networks"].get(str(shot), {}).get("history", [])
            if hist:
                e = [h[0] for h in hist]
                ax.plot(e, [h[1] for h in hist], label="train")
                ax.plot(e, [h[2] for h in hist], label="validation")
            ax.set_title(f"shot {shot} ({shot + 1}net.txt)")
            ax.set_xlabel("epoch")
            ax.set_ylabel("cross-entropy")
            if shot == 0:
                ax.legend()
        fig.tight_layout()
        fig.savefig(self.path("losses.png"), dpi=80)
        plt.close(fig)


LAST_REPORT = "report.shot15.json"


def arch_of(cfg, shot):
    """The last shots' networks (`arch_last_shots`, by default shot 15 alone)
    may have an architecture of its own. Only the player and the searches of
    the shot before pay for a slower one, and nothing searches with network
    15 when shot 14 learns from the heuristic."""
    late = shot in cfg.get("arch_last_shots", [15])
    return cfg.get("arch_last", cfg["arch"]) if late else cfg["arch"]


def rank_term(shot, weight, temperature):
    """`train.train`'s ranking term for shot's network. The classes are
    seen from the side that threw shot 0, so the thrower of an odd shot
    ranks them the other way round."""
    return {"weight": weight, "temperature": temperature, "side": 1.0 if shot % 2 == 0 else -1.0}


def rank_of(cfg, shot):
    """The ranking term of shot's training (`train.rank_loss`), or None."""
    rank = cfg.get("rank", {})
    if shot not in rank.get("shots", []):
        return None
    return rank_term(shot, rank["weight"], rank["temperature"])


def heuristic_shots(cfg):
    """Shots whose targets come from the heuristic playing the end out."""
    return cfg.get("heuristic_rest", {}).get("shots", [])


def reused_shots(cfg):
    """Shots whose networks a next generation keeps from the previous one."""
    return sorted(set(cfg.get("reuse", []))) if cfg.get("previous") else []


def hammer_cost_shots(cfg):
    """Shots whose targets, from the end's score, are moved to its worth in
    the match (`targets.with_hammer_cost`)."""
    return cfg.get("hammer_cost", {}).get("shots", [])


def reply_shots(cfg):
    """Shots whose throws the heuristic answers before the network two shots
    on searches (`curling-targets --heuristic-reply`)."""
    return cfg.get("heuristic_reply", {}).get("shots", [])


def _train_last(run_dir, config, train_threads):
    """Trains network 15 in a process of its own; its report entry goes to a
    file of its own, which the parent merges."""
    run = Pipeline(run_dir, config, train_threads=train_threads)
    torch.set_num_threads(train_threads)
    run.report = {"networks": {"15": run.report["networks"].get("15", {})}, "stages": {}}
    run.report_file = LAST_REPORT
    run.train(15)
    if "15" in run.cfg.get("mine", {}):
        run.mine(15, run.positions()[15])


def expected(target):
    """Expected points (classes weighted -3..+3) of target distributions,
    for the even side."""
    return np.asarray(target, np.float32) @ np.arange(-3, 4, dtype=np.float32)


def _save_targets(out, stones, pi, u, v, spin, rows, **extra):
    tmp = out + ".part.npz"
    np.savez(tmp, stones=stones, pi=pi, u=u, v=v, spin=spin, target=rows[:, :7], predicted=rows[:, 7], **extra)
    os.replace(tmp, out)


def sample_planes(data, seed, count=64):
    """Input planes of real positions with random candidates, to check an
    export's rounding on."""
    rng = np.random.default_rng(seed)
    idx = rng.choice(len(data.stones), min(count, len(data.stones)), replace=False)
    return np.stack([encoder.input_planes(data.stones[i], rng.random(), rng.random(), int(rng.integers(2)))
                     for i in idx])


def ship(run_dir, target_dir):
    """Copies a run's sixteen networks to `target_dir`, with TRAINING.md: how
    they were made, from the run's configuration and report."""
    os.makedirs(target_dir, exist_ok=True)
    cfg = _read_json(os.path.join(run_dir, "config.json"), {})
    for shot in range(16):
        final = os.path.join(run_dir, "checkpoints", f"shot{shot:02d}.final.pt")
        out = os.path.join(target_dir, f"{shot + 1}net.txt")
        if not os.path.exists(final):
            shutil.copyfile(os.path.join(run_dir, "nets", f"{shot + 1}net.txt"), out)
            continue
        # Written again from the trained weights with the fewest decimals that
        # keep the outputs within the tolerance, so the set stays small.
        net = model.CurlingNet(arch_of(cfg, shot))
        net.load_state_dict(torch.load(final))
        data = train.CandidateSet.load(os.path.join(run_dir, "targets", f"shot{shot:02d}.npz"))
        decimals = export.fewest_decimals(net, sample_planes(data, cfg["seed"]), cfg.get("export_tolerance", 1e-5))
        export.write_description(net, out, decimals=decimals)
    with open(os.path.join(target_dir, "TRAINING.md"), "w") as f:
        f.write(training_summary(run_dir))


def training_summary(run_dir):
    cfg = _read_json(os.path.join(run_dir, "config.json"), {})
    report = _read_json(os.path.join(run_dir, "report.json"), {"networks": {}, "stages": {}})
    lines = ["# How this network set was made", "",
             "Configuration (`training/curling_training/pipeline.py`):", "", "```json",
             json.dumps(cfg, indent=None), "```", "",
             "| shot | file | training candidates | validation candidates | validation loss | "
             "target entropy | targets s | training s | decimals |",
             "|---|---|---|---|---|---|---|---|---|"]
    total = report.get("stages", {}).get("selfplay", {}).get("seconds", 0.0)
    anew = [s for s in reused_shots(cfg) if s in hammer_cost_shots(cfg)]
    kept = [s for s in reused_shots(cfg) if s not in anew]
    beside = 14 in heuristic_shots(cfg) and 15 not in kept
    for shot in range(15, -1, -1):
        e = report["networks"].get(str(shot), {})
        total += e.get("targets_seconds", 0) + (0 if beside and shot == 15 else e.get("train_seconds", 0))
        lines.append(f"| {shot} | {shot + 1}net.txt | {e.get('train_candidates', '-')} | "
                     f"{e.get('val_candidates', '-')} | {e.get('val_loss', '-')} | "
                     f"{e.get('val_target_entropy', '-')} | {e.get('targets_seconds', '-')} | "
                     f"{e.get('train_seconds', '-')} | {e.get('decimals', '-')} |")
        for r, m in enumerate(e.get("mined", []), 1):
            total += m["mine_seconds"] + (0 if beside and shot == 15 else m["train_seconds"])
            lines.append(f"| {shot}, own picks round {r} | {shot + 1}net.txt | {m['train_candidates']} | | "
                         f"{m['val_loss']} | | {m['mine_seconds']} | {m['train_seconds']} | |")
    if kept:
        lines += ["", "Kept from the previous generation: " + ", ".join(f"{s + 1}net.txt" for s in kept) + "."]
    if anew:
        lines += ["", "The previous generation's, its outputs moved to the match's worth: "
                  + ", ".join(f"{s + 1}net.txt" for s in anew) + "."]
    lines += ["", f"Wall time of the stages above: {total / 60:.0f} min."]
    if beside:
        lines += ["Network 15 trained beside the chain, so its training time is not in the sum."]
    lines += [""]
    return "\n".join(lines)


def _read_json(path, default):
    if not os.path.exists(path):
        return default
    with open(path) as f:
        return json.load(f)


def _write_json(path, value):
    tmp = path + ".part"
    with open(tmp, "w") as f:
        json.dump(value, f, indent=1)
    os.replace(tmp, path)
