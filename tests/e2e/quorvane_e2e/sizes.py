"""A folder tree of known allocated size, and the size a scan must find in it."""

import os

BLOCK = 512


def settle(stream):
    """Makes the written file's block count final before anything counts
    it: ext4, XFS and btrfs place written data only when they write it
    back, and XFS trims the room it set aside past the end of a file at
    some later time, so the file is written back and cut at its own end."""
    stream.flush()
    os.fsync(stream.fileno())
    os.ftruncate(stream.fileno(), os.fstat(stream.fileno()).st_size)


def make_sample_tree(root):
    """Files of awkward sizes, a sparse file, nested folders, a name that is
    not ASCII, two names of one file, and symbolic links whose targets are
    short (kept in the link itself) and long (a block of its own)."""
    os.makedirs(os.path.join(root, "nested", "deeper"), exist_ok=True)
    os.makedirs(os.path.join(root, "empty folder"), exist_ok=True)
    contents = {
        "zero.bin": 0,
        "one.bin": 1,
        "just under a block.bin": 4095,
        "one block.bin": 4096,
        "nested/hundred kilobytes.bin": 100_000,
        "nested/deeper/große Datei.bin": 1_500_000,
    }
    for relative, size in contents.items():
        with open(os.path.join(root, relative), "wb") as stream:
            stream.write(os.urandom(size))
            settle(stream)
    # Ten megabytes long, one page of it written: allocation, not length.
    with open(os.path.join(root, "sparse.img"), "wb") as stream:
        stream.truncate(10 * 1024 * 1024)
        stream.seek(5 * 1024 * 1024)
        stream.write(b"x" * 4096)
        settle(stream)
    os.link(os.path.join(root, "nested", "hundred kilobytes.bin"), os.path.join(root, "second name.bin"))
    os.symlink("one.bin", os.path.join(root, "short link"))
    os.symlink("nested/" + "../" * 100 + "one.bin", os.path.join(root, "nested", "long link"))


def allocated_files(root):
    """Every regular file under root: path -> (identity, allocated bytes)."""
    files = {}
    stack = [root]
    while stack:
        folder = stack.pop()
        with os.scandir(folder) as entries:
            for entry in entries:
                info = entry.stat(follow_symlinks=False)
                if entry.is_dir(follow_symlinks=False):
                    stack.append(entry.path)
                elif entry.is_file(follow_symlinks=False):
                    files[entry.path] = ((info.st_dev, info.st_ino), info.st_blocks * BLOCK)
    return files


def allocated_size(root):
    """The bytes the folder occupies as `du -sx` counts them: its own
    blocks and those of every folder, file and symbolic link below it on its
    file system, each file once however many names it has."""
    top = os.lstat(root)
    seen = {(top.st_dev, top.st_ino): top.st_blocks * BLOCK}
    stack = [root]
    while stack:
        folder = stack.pop()
        with os.scandir(folder) as entries:
            for entry in entries:
                info = entry.stat(follow_symlinks=False)
                if info.st_dev != top.st_dev:
                    continue
                seen[(info.st_dev, info.st_ino)] = info.st_blocks * BLOCK
                if entry.is_dir(follow_symlinks=False):
                    stack.append(entry.path)
    return sum(seen.values())
