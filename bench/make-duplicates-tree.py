#!/usr/bin/env python3
"""Builds a reproducible tree of same-size files with a known set of duplicates.

Every file has the same size, so no file can be told apart by its size:
    - 100 pairs and 50 triples of identical files (150 groups, 350 files);
    - 1,000 pairs that differ only in their middle byte and 200 pairs that
      differ only in their last byte (look-alikes, no duplicates);
    - unique files up to the requested count.
The same seed, count and size always give the same tree. The numbers of
groups and duplicate files are written to OUT.expected.

    make-duplicates-tree.py OUT [--files N] [--size BYTES] [--seed S]
"""
import argparse
import os
import random
import sys

PAIRS = 100
TRIPLES = 50
MIDDLE_LOOKALIKES = 1000
LAST_BYTE_LOOKALIKES = 200
FILES_PER_FOLDER = 500


class Tree:
    def __init__(self, out):
        self.out = out
        self.count = 0

    def write(self, content):
        folder = os.path.join(self.out, f"d{self.count // FILES_PER_FOLDER:03d}")
        if self.count % FILES_PER_FOLDER == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{self.count:06d}"), "wb") as f:
            f.write(content)
        self.count += 1


def flipped(content, at):
    changed = bytearray(content)
    changed[at] ^= 1
    return bytes(changed)


def build(out, files, size, seed):
    rng = random.Random(seed)
    tree = Tree(out)
    # Copies of a group are spread over the tree, not side by side.
    contents = []
    for _ in range(PAIRS):
        contents += [rng.randbytes(size)] * 2
    for _ in range(TRIPLES):
        contents += [rng.randbytes(size)] * 3
    for _ in range(MIDDLE_LOOKALIKES):
        content = rng.randbytes(size)
        contents += [content, flipped(content, size // 2)]
    for _ in range(LAST_BYTE_LOOKALIKES):
        content = rng.randbytes(size)
        contents += [content, flipped(content, size - 1)]
    if len(contents) > files:
        sys.exit(f"at least {len(contents)} files are needed")
    contents += [None] * (files - len(contents))
    rng.shuffle(contents)
    for content in contents:
        tree.write(content if content is not None else rng.randbytes(size))
    return tree.count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--size", type=int, default=65536)
    parser.add_argument("--seed", type=int, default=20240611)
    args = parser.parse_args()
    if os.path.exists(args.out) and os.listdir(args.out):
        sys.exit(f"{args.out} exists and is not empty")
    os.makedirs(args.out, exist_ok=True)
    made = build(args.out, args.files, args.size, args.seed)
    with open(os.path.abspath(args.out) + ".expected", "w") as f:
        f.write(f"groups {PAIRS + TRIPLES}\nfiles {2 * PAIRS + 3 * TRIPLES}\n")
    print(f"{made} files of {args.size} bytes in {args.out}")


if __name__ == "__main__":
    main()
