"""Reads self-play record files (curling-selfplay generate) as numpy arrays.

The layout is the one of training/records/record_format.h: a 512-byte header,
then fixed-size little-endian records, one per shot. The records are mapped,
not read, so a file larger than memory can be sliced.
"""

import os

import numpy as np

MAGIC = b"CURLSELF"
FORMAT_VERSION = 1
HEADER_SIZE = 512
POLICY_TEXT_SIZE = 448

HEADER_DTYPE = np.dtype(
    [
        ("magic", "S8"),
        ("version", "<u4"),
        ("header_size", "<u4"),
        ("record_size", "<u4"),
        ("reserved0", "<u4"),
        ("record_count", "<u8"),
        ("seed", "<u8"),
        ("shard", "<u4"),
        ("ends", "<u4"),
        ("sigma1", "<f4"),
        ("sigma2", "<f4"),
        ("free_guard", "<i4"),
        ("reserved1", "<u4"),
        ("policy", "S%d" % POLICY_TEXT_SIZE),
    ]
)
assert HEADER_DTYPE.itemsize == HEADER_SIZE

RECORD_DTYPE = np.dtype(
    [
        ("end", "<i4"),
        ("shot", "<i4"),
        ("before", "<f4", (16, 2)),  # x, y of stones 0..15; (0, 0) not in play
        ("u", "<f4"),
        ("v", "<f4"),
        ("spin", "<i4"),
        ("asked_vx", "<f4"),
        ("asked_vy", "<f4"),
        ("asked_spin", "<i4"),
        ("thrown_vx", "<f4"),
        ("thrown_vy", "<f4"),
        ("thrown_spin", "<i4"),
        ("after", "<f4", (16, 2)),
        ("foul", "<i4"),
        ("end_score", "<i4"),  # positive when the odd-indexed stones score
        ("label", "<i4"),  # clamp(-end_score, -3, 3) + 3
        ("policy", "<i4"),  # index of the MIX entry that chose the shot
        ("reserved", "<u4"),
    ]
)
assert RECORD_DTYPE.itemsize == 320


class RecordFileError(ValueError):
    """A file that is missing, foreign, of a newer version or truncated."""


class RecordFile:
    """One record file: `header` (a dict of the header fields, `policy` as
    text), `policies` (the MIX's entries without their weights, both sides'
    of a two-sided MIX in order, indexed by a record's `policy`) and
    `records` (a read-only structured memmap)."""

    def __init__(self, path, header, records):
        self.path = path
        self.header = header
        self.records = records

    @property
    def policies(self):
        return [entry.rsplit(":", 1)[0] if _has_weight(entry) else entry
                for entry in self.header["policy"].replace("|", ",").split(",")]

    def __len__(self):
        return len(self.records)


def _has_weight(entry):
    fields = entry.split(":")
    named = 3 if fields[0] == "network" else 1
    return len(fields) == named + 1


def read_header(path):
    """The header of `path` as a dict, after the same checks as the C++
    reader. Raises RecordFileError."""
    try:
        with open(path, "rb") as f:
            raw = f.read(HEADER_SIZE)
            size = os.fstat(f.fileno()).st_size
    except OSError as e:
        raise RecordFileError("%s: cannot open (%s)" % (path, e.strerror)) from e
    if len(raw) < len(MAGIC) or raw[: len(MAGIC)] != MAGIC:
        raise RecordFileError("%s: not a self-play record file" % path)
    if len(raw) != HEADER_SIZE:
        raise RecordFileError("%s: truncated header" % path)
    h = np.frombuffer(raw, dtype=HEADER_DTYPE)[0]
    header = {name: h[name].item() for name in HEADER_DTYPE.names}
    header["policy"] = header["policy"].split(b"\0", 1)[0].decode("utf-8", "replace")
    if header["version"] > FORMAT_VERSION:
        raise RecordFileError(
            "%s: format version %d is newer than this program's %d"
            % (path, header["version"], FORMAT_VERSION)
        )
    if (
        header["version"] != FORMAT_VERSION
        or header["header_size"] != HEADER_SIZE
        or header["record_size"] != RECORD_DTYPE.itemsize
    ):
        raise RecordFileError("%s: unsupported layout" % path)
    body = size - HEADER_SIZE
    held, partial = divmod(body, RECORD_DTYPE.itemsize)
    if header["record_count"] != held or partial:
        raise RecordFileError(
            "%s: truncated: header says %d records, file holds %d%s"
            % (path, header["record_count"], held, " and a partial one" if partial else "")
        )
    return header


def open_records(path):
    """Maps the records of `path` read-only. Raises RecordFileError."""
    header = read_header(path)
    if header["record_count"] == 0:
        records = np.zeros(0, dtype=RECORD_DTYPE)
    else:
        records = np.memmap(path, dtype=RECORD_DTYPE, mode="r", offset=HEADER_SIZE,
                            shape=(header["record_count"],))
    return RecordFile(path, header, records)
