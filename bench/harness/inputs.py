"""The benchmarks' inputs, made the same each time (fixed seeds): files of noise, a package whose
setter succeeds, and zip archives made with zip(1) as vendors make theirs (deflated)."""

import gzip
import os
import random
import stat
import subprocess
import zipfile

MIB = 1024 * 1024
SETTER_NAME = "install/install.exe"
SETTER_SCRIPT = b"#!/bin/sh\nexit 0\n"


def write_noise(path, size, seed=1):
    generator = random.Random(seed)
    with open(path, "wb") as file:
        left = size
        while left > 0:
            chunk = min(left, 4 * MIB)
            file.write(generator.randbytes(chunk))
            left -= chunk
    return path


def make_setter_package(path, size):
    """A zip of about `size` bytes: the setter (mode 0755, exits 0) and a stored payload of noise."""
    payload = path + ".payload"
    write_noise(payload, size - 4096, seed=2)
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as package:
        setter = zipfile.ZipInfo(SETTER_NAME, date_time=(2024, 1, 1, 0, 0, 0))
        setter.external_attr = (stat.S_IFREG | 0o755) << 16
        package.writestr(setter, SETTER_SCRIPT)
        package.write(payload, "install/payload.bin")
    os.remove(payload)
    return path


class TextSource:
    """Plain text of made-up words, about as compressible as source code or documents."""

    def __init__(self, size, seed=3):
        generator = random.Random(seed)
        letters = "etaoinshrdlucmfwypvbgkjqxz"
        words = ["".join(generator.choices(letters, k=generator.randint(2, 11))) for _ in range(3000)]
        chosen = generator.choices(words, k=size // 6)
        self.text = " ".join(chosen).encode()
        self._generator = generator

    def piece(self, size):
        start = self._generator.randrange(0, max(1, len(self.text) - size))
        return self.text[start:start + size]


def zip_folder(tree, archive):
    """Zips the contents of `tree` into `archive` with zip(1), deflated."""
    finished = subprocess.run(["zip", "-q", "-r", archive, "."], cwd=tree, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    if finished.returncode != 0:
        raise RuntimeError(f"zip failed: {finished.stdout.decode(errors='replace')}")
    return archive


def make_mixed_tree(tree, files, total):
    """`files` files in nested folders, about `total` bytes: one in three each of text, noise
    and already compressed data (gzip), in sizes from a few KiB to a few MiB."""
    generator = random.Random(4)
    text = TextSource(8 * MIB)
    weights = [generator.lognormvariate(0, 1.2) for _ in range(files)]
    scale = total / sum(weights)
    for index, weight in enumerate(weights):
        folder = os.path.join(tree, f"part{index % 20:02d}", f"group{index % 7}")
        os.makedirs(folder, exist_ok=True)
        size = max(256, int(weight * scale))
        kind = index % 3
        if kind == 0:
            name, data = f"notes{index:04d}.txt", text.piece(size)
        elif kind == 1:
            name, data = f"blob{index:04d}.dat", generator.randbytes(size)
        else:
            name, data = f"pack{index:04d}.gz", gzip.compress(text.piece(size * 3), 1, mtime=0)[:size]
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)


def make_small_tree(tree, files, per_folder):
    """`files` small text files (100 bytes to 4 KiB), `per_folder` in each folder."""
    generator = random.Random(5)
    text = TextSource(2 * MIB)
    for index in range(files):
        folder = os.path.join(tree, f"dir{index // per_folder:04d}")
        if index % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{index:05d}.txt"), "wb") as file:
            file.write(text.piece(generator.randint(100, 4096)))


def files_and_bytes(tree):
    """(number of files below `tree`, their total size in bytes)."""
    sizes = [os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(tree) for name in names]
    return len(sizes), sum(sizes)
