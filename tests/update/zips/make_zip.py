#!/usr/bin/env python3
"""Writes the zip archives that the reader and the unpack are tested with, among them ones that
other tools write (ZIP64 from Python's zipfile and from Info-ZIP zip) and hostile ones.

    make_zip.py KIND OUT [--mib N] [--file NAME=PATH ...]

Each --file adds NAME with the content of PATH (mode 0755, deflated) before the entries of KIND.
Exit code 0 on success, 3 when a tool the kind needs is missing, 2 on wrong usage."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

MIB = 1024 * 1024
UNIX_FILE = 0o100644 << 16
UNIX_PROGRAM = 0o100755 << 16
DOS_TIME = (10 << 11) | (20 << 5) | 15
DOS_DATE = ((2021 - 1980) << 9) | (6 << 5) | 15


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def zeros_deflated(size):
    """Deflated zeros, made a MiB at a time."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = bytes(MIB)
    parts = [packer.compress(chunk[:min(MIB, size - done)]) for done in range(0, size, MIB)]
    crc = 0
    for done in range(0, size, MIB):
        crc = zlib.crc32(chunk[:min(MIB, size - done)], crc)
    return b"".join(parts) + packer.flush(), crc


class RawZip:
    """A zip written field by field, so that its records can say what a test needs."""

    def __init__(self):
        self.body = bytearray()
        self.central = []  # (name, method, crc, compressed, size, offset, external)

    def local(self, name, method, crc, compressed, size, data, extra=b""):
        offset = len(self.body)
        name = name.encode()
        self.body += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, method, DOS_TIME, DOS_DATE, crc,
                                 compressed, size, len(name), len(extra)) + name + extra + data
        return offset

    def add(self, name, data, method=8, external=UNIX_FILE, recorded_size=None, extra=b""):
        packed = deflate(data) if method == 8 else data
        size = len(data) if recorded_size is None else recorded_size
        crc = zlib.crc32(data)
        offset = self.local(name, method, crc, len(packed), size, packed, extra)
        self.central.append((name, method, crc, len(packed), size, offset, external))
        return offset

    def write(self, path, zip64=False):
        directory = bytearray()
        for name, method, crc, compressed, size, offset, external in self.central:
            name = name.encode()
            extra = b""
            if zip64:
                extra = struct.pack("<HHQQQ", 1, 24, size, compressed, offset)
                size = compressed = offset = 0xFFFFFFFF
            directory += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", (3 << 8) | 45, 45, 0, method, DOS_TIME,
                                     DOS_DATE, crc, compressed, size, len(name), len(extra), 0, 0, 0, external,
                                     offset) + name + extra
        start = len(self.body)
        count = len(self.central)
        tail = b""
        if zip64:
            end64 = start + len(directory)
            tail += struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, (3 << 8) | 45, 45, 0, 0, count, count,
                                len(directory), start)
            tail += struct.pack("<4sIQI", b"PK\x06\x07", 0, end64, 1)
            count, start = 0xFFFF, 0xFFFFFFFF
        tail += struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, count, count, len(directory), start, 0)
        with open(path, "wb") as out:
            out.write(self.body + directory + tail)


def add_files(raw, files):
    for name, path in files:
        with open(path, "rb") as source:
            raw.add(name, source.read(), external=UNIX_PROGRAM)


def python_zip64(out, files, mib):
    """Python's zipfile with force_zip64: ZIP64 sizes in every local header."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, path in files + [("data/payload.bin", None)]:
            info = zipfile.ZipInfo(name, date_time=(2021, 6, 15, 10, 20, 30))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = UNIX_PROGRAM if path else UNIX_FILE
            with archive.open(info, "w", force_zip64=True) as entry:
                entry.write(open(path, "rb").read() if path else payload(mib))


def infozip_zip64(out, files, mib):
    """Info-ZIP zip -fz: ZIP64 end records and central directory fields, as for a 4 GiB package."""
    if shutil.which("zip") is None:
        print("zip(1) is not installed (scripts/install-deps.sh installs it)", file=sys.stderr)
        sys.exit(3)
    with tempfile.TemporaryDirectory() as tree:
        for name, path in files + [("data/payload.bin", None)]:
            os.makedirs(os.path.dirname(os.path.join(tree, name)) or tree, exist_ok=True)
            with open(os.path.join(tree, name), "wb") as target:
                target.write(open(path, "rb").read() if path else payload(mib))
            os.chmod(os.path.join(tree, name), 0o755 if path else 0o644)
        out = os.path.abspath(out)
        subprocess.run(["zip", "-q", "-r", "-fz", out, "."], cwd=tree, check=True)


def full_zip64(out, files, mib):
    """Every size and offset of the central directory and the end record left to ZIP64 fields, as
    archives larger than 4 GiB have them."""
    raw = RawZip()
    add_files(raw, files)
    raw.add("data/payload.bin", payload(mib))
    raw.write(out, zip64=True)


def one_stream_many_entries(out, files, mib):
    """Thirty entries whose central records all point at one local header and its stream of zeros."""
    raw = RawZip()
    add_files(raw, files)
    packed, crc = zeros_deflated(mib * MIB)
    offset = raw.local("data/zeros", 8, crc, len(packed), mib * MIB, packed)
    for number in range(30):
        raw.central.append((f"data/zeros{number}", 8, crc, len(packed), mib * MIB, offset, UNIX_FILE))
    raw.write(out)


def nested_entries(out, files, mib):
    """An entry whose stored data holds the local header and data of the next one."""
    inner = RawZip()
    inner_data = payload(mib)
    inner.add("data/inner.bin", inner_data, method=0)
    raw = RawZip()
    add_files(raw, files)
    outer_offset = raw.add("data/outer.bin", bytes(inner.body), method=0)
    inner_offset = outer_offset + 30 + len("data/outer.bin")
    name, method, crc, compressed, size, _, external = inner.central[0]
    raw.central.append((name, method, crc, compressed, size, inner_offset, external))
    raw.write(out)


def zeros(out, files, mib, recorded_size=None):
    """A deflated entry of `mib` MiB of zeros; its records may claim a smaller size."""
    raw = RawZip()
    add_files(raw, files)
    packed, crc = zeros_deflated(mib * MIB)
    size = mib * MIB if recorded_size is None else recorded_size
    offset = raw.local("data/zeros.bin", 8, crc, len(packed), size, packed)
    raw.central.append(("data/zeros.bin", 8, crc, len(packed), size, offset, UNIX_FILE))
    raw.write(out)


def data_beyond_its_room(out, files, mib):
    """An entry whose local extra field pushes its data past where the next entry begins."""
    raw = RawZip()
    add_files(raw, files)
    data = payload(mib)
    offset = raw.add("data/long.bin", data, method=0, extra=b"\x99\x99\x10\x00" + bytes(16))
    name, method, crc, compressed, size, _, external = raw.central[-1]
    # The directory records no extra field: by it, the data ends 20 bytes earlier, where the next
    # entry is said to begin.
    next_offset = offset + 30 + len(name) + compressed
    raw.body += bytes(64)
    raw.central.append(("data/next.bin", 0, 0, 0, 0, next_offset, UNIX_FILE))
    raw.write(out)


def empty_entries(out, files, mib):
    """Empty files: stored, deflated to an empty stream, and deflated with no data at all."""
    raw = RawZip()
    add_files(raw, files)
    raw.add("data/stored", b"", method=0)
    raw.add("data/deflated", b"", method=8)
    offset = raw.local("data/no-stream", 8, 0, 0, 0, b"")
    raw.central.append(("data/no-stream", 8, 0, 0, 0, offset, UNIX_FILE))
    raw.write(out)


def payload(mib):
    """Bytes that deflate shrinks a little, the same on every run."""
    line = b"".join(bytes([32 + (n * 7919) % 95]) for n in range(4093))
    size = max(1, int(mib * MIB))
    return (line * (size // len(line) + 1))[:size]


KINDS = {
    "zip64-python": python_zip64,
    "zip64-infozip": infozip_zip64,
    "zip64-full": full_zip64,
    "one-stream-many-entries": one_stream_many_entries,
    "nested-entries": nested_entries,
    "zeros": zeros,
    "zeros-recorded-1mib": lambda out, files, mib: zeros(out, files, mib, recorded_size=MIB),
    "data-beyond-its-room": data_beyond_its_room,
    "empty-entries": empty_entries,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=sorted(KINDS))
    parser.add_argument("out")
    parser.add_argument("--mib", type=float, default=1)
    parser.add_argument("--file", action="append", default=[])
    arguments = parser.parse_args()
    files = [tuple(item.split("=", 1)) for item in arguments.file]
    mib = arguments.mib if arguments.kind.startswith(("zip64", "nested", "data-")) else int(arguments.mib)
    KINDS[arguments.kind](arguments.out, files, mib)


if __name__ == "__main__":
    main()
