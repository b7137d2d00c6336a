import json
import struct
import subprocess

import numpy as np
import pytest

from curling_training import records


@pytest.mark.parametrize("mix, entries", [
    ("random:1,heuristic:1", ["random", "heuristic"]),
    ("random:1|heuristic,random:2", ["random", "heuristic", "random"]),  # one mix a side
])
def test_memmap_matches_the_dump_of_every_record(tmp_path, selfplay, generate_file, mix, entries):
    path = generate_file(tmp_path / "s.bin", "--ends", "2", "--seed", "4", "--shard", "9",
                         "--policy", mix, "--noise", "0.1", "0.2")
    f = records.open_records(path)
    assert f.header["seed"] == 4 and f.header["shard"] == 9 and f.header["ends"] == 2
    assert f.header["sigma1"] == np.float32(0.1) and f.header["free_guard"] == 5
    assert f.header["policy"] == mix
    assert f.policies == entries
    dump = subprocess.run([selfplay, "dump", str(path)], check=True, capture_output=True,
                          text=True).stdout.splitlines()
    assert len(f) == len(dump) == 32
    for r, line in zip(f.records, dump):
        j = json.loads(line)
        assert (r["end"], r["shot"]) == (j["end"], j["shot"])
        np.testing.assert_array_equal(r["before"], np.array(j["before"], dtype=np.float32))
        np.testing.assert_array_equal(r["after"], np.array(j["after"], dtype=np.float32))
        assert [r["u"], r["v"]] == [np.float32(x) for x in j["candidate"][:2]]
        assert r["spin"] == j["candidate"][2]
        assert (r["asked_vx"], r["asked_vy"], r["asked_spin"]) == (
            np.float32(j["asked"]["vx"]), np.float32(j["asked"]["vy"]), j["asked"]["spin"])
        assert (r["thrown_vx"], r["thrown_vy"]) == (np.float32(j["thrown"]["vx"]),
                                                    np.float32(j["thrown"]["vy"]))
        assert bool(r["foul"]) == j["foul"]
        assert (r["end_score"], r["label"]) == (j["end_score"], j["label"])
        assert f.policies[r["policy"]] == j["policy"]


def _newer(b):
    return b[:8] + struct.pack("<I", records.FORMAT_VERSION + 1) + b[12:]


@pytest.mark.parametrize("damage, message", [
    (lambda b: b"", "not a self-play record file"),
    (lambda b: b"GIF89a" + b[6:], "not a self-play record file"),
    (lambda b: b[:100], "truncated header"),
    (lambda b: b[:-1], "and a partial one"),
    (lambda b: b[:-320], "truncated: header says 16 records, file holds 15"),
    (_newer, "is newer than"),
], ids=["empty", "foreign", "header cut", "record cut", "record missing", "newer version"])
def test_damaged_files_are_refused(tmp_path, generate_file, damage, message):
    good = generate_file(tmp_path / "good.bin", "--ends", "1", "--seed", "1", "--policy", "random")
    bad = tmp_path / "bad.bin"
    bad.write_bytes(damage(good.read_bytes()))
    with pytest.raises(records.RecordFileError, match=message):
        records.open_records(bad)


def test_missing_file_is_refused(tmp_path):
    with pytest.raises(records.RecordFileError, match="cannot open"):
        records.open_records(tmp_path / "none.bin")
