#!/usr/bin/env python3
"""Builds a reproducible file tree for timing scans.

The same seed and size always give the same tree: folders of varied width
and depth, file names with words, numbers and extensions, sizes that are
mostly small (many equal allocated sizes, as in source and document
trees), a few hard links, symbolic links and package folders.

    make-tree.py OUT [--entries N] [--seed S] [--flat]

The default of 100,000 entries is a quick run; --entries 1000000 is the
full size. --flat makes one folder of N empty files instead (names of
mixed words and numbers, as a mail spool or a cache folder holds).
"""
import argparse
import os
import random
import sys

WORDS = ["report", "notes", "IMG", "draft", "module", "index", "data", "photo", "Backup",
         "invoice", "readme", "test", "config", "main", "util", "Chapter", "track", "scan",
         "Résumé", "log", "cache", "thumb", "build", "asset", "page", "Summary"]
EXTENSIONS = [".txt", ".jpg", ".JPG", ".py", ".c", ".h", ".md", ".pdf", ".json", ".png",
              ".o", ".html", ".log", "", ".tar.gz", ".mp3"]
FOLDER_WORDS = ["src", "lib", "docs", "Photos", "Projects", "assets", "tests", "build",
                "Music", "Archive", "vendor", "include", "Downloads", "2019", "Misc"]


def file_name(rng, index):
    word = rng.choice(WORDS)
    style = rng.random()
    if style < 0.4:
        stem = f"{word}{rng.randrange(1, 2000)}"
    elif style < 0.7:
        stem = f"{word}_{index}"
    elif style < 0.9:
        stem = f"{word} {rng.randrange(1, 300)} ({rng.randrange(1, 9)})"
    else:
        stem = f"{word}-{rng.randrange(1 << 32):08x}"
    return stem + rng.choice(EXTENSIONS)


def file_size(rng):
    roll = rng.random()
    if roll < 0.40:
        return 0
    if roll < 0.95:
        return rng.randrange(1, 4097)
    if roll < 0.999:
        return rng.randrange(4097, 32769)
    return rng.randrange(32769, 262145)


def write_file(path, size, chunk=b"q" * 262144):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        if size:
            os.write(fd, chunk[:size])
    finally:
        os.close(fd)


def build(out, entries, seed):
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    made = 0
    files = []
    queue = [(out, 0)]
    while queue and made < entries:
        folder, depth = queue.pop(rng.randrange(len(queue)))
        width = rng.randrange(2, 30)
        used = set()
        for i in range(width):
            if made >= entries:
                break
            name = file_name(rng, made)
            if name in used:
                continue
            used.add(name)
            path = os.path.join(folder, name)
            write_file(path, file_size(rng))
            files.append(path)
            made += 1
        subfolders = rng.choice([0, 0, 1, 1, 1, 2, 2, 3]) if depth < 12 else 0
        if depth == 0:
            subfolders = 12
        for i in range(subfolders):
            if made >= entries:
                break
            word = rng.choice(FOLDER_WORDS)
            if rng.random() < 0.02:
                name = f"{word}{i}.app"
            else:
                name = f"{word}{i}" if rng.random() < 0.5 else f"{word} {rng.randrange(1, 99)}"
            if name in used:
                continue
            used.add(name)
            path = os.path.join(folder, name)
            os.mkdir(path)
            made += 1
            queue.append((path, depth + 1))
        # Never run dry: start another top-level folder.
        if not queue and made < entries:
            extra = os.path.join(out, f"more{made}")
            os.mkdir(extra)
            made += 1
            queue.append((extra, 1))
        if made % 100000 < width and made >= 100000:
            print(f"  {made} entries", file=sys.stderr)
    # A few hard links and symbolic links between existing files.
    extras = max(1, entries // 200)
    for i in range(extras):
        if made >= entries:
            break
        target = rng.choice(files)
        link = f"{target}.link{i}"
        if os.path.lexists(link):
            continue
        if i % 2 == 0:
            os.link(target, link)
        else:
            os.symlink(os.path.basename(target), link)
        made += 1
    return made


def build_flat(out, entries, seed):
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    fd = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for index in range(entries):
            name = f"{rng.choice(WORDS)}-{index:07d}{rng.choice(EXTENSIONS)}"
            os.close(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd))
            if index % 100000 == 99999:
                print(f"  {index + 1} entries", file=sys.stderr)
    finally:
        os.close(fd)
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--flat", action="store_true")
    args = parser.parse_args()
    if os.path.exists(args.out) and os.listdir(args.out):
        sys.exit(f"{args.out} exists and is not empty")
    made = (build_flat if args.flat else build)(args.out, args.entries, args.seed)
    print(f"{made} entries in {args.out}")


if __name__ == "__main__":
    main()
