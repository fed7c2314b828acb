"""A real extra disk for a case: a small ext4 image, loop-mounted in a mount
namespace of the case's own.

The case's process leaves the system's mount namespace before it mounts, so
the disk is seen only by the case and the applications it launches after;
cases running beside it never meet it, and should the case be killed, the
disk goes with the last process of its namespace."""

import ctypes
import ctypes.util
import errno
import os
import shutil
import subprocess

from .errors import CaseSkipped

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
MNT_DETACH = 2
IMAGE_BYTES = 32 * 1024 * 1024

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.mount.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_void_p)
_libc.umount2.argtypes = (ctypes.c_char_p, ctypes.c_int)


def _failure(call):
    code = ctypes.get_errno()
    return f"{call} failed: {os.strerror(code)} ({errno.errorcode.get(code, code)})"


def leave_system_mount_namespace():
    """Moves this thread, and what it starts from now on, into a mount
    namespace of its own whose mounts propagate nowhere."""
    if os.geteuid() != 0:
        raise CaseSkipped("mounting a disk needs root")
    if _libc.unshare(CLONE_NEWNS) != 0:
        raise CaseSkipped(f"this machine gives no mount namespace of its own: {_failure('unshare')}")
    if _libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise CaseSkipped(f"the mounts cannot be made private: {_failure('mount')}")


def run_tool(arguments, what):
    try:
        result = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=30)
    except FileNotFoundError:
        raise CaseSkipped(f"{arguments[0]} is missing, so {what} is not possible here")
    if result.returncode != 0:
        output = result.stdout.decode(errors="replace").strip()
        raise CaseSkipped(f"this machine cannot {what}: {' '.join(arguments)}: {output}")


class SpareDisk:
    """An ext4 file system labelled `label`, holding a copy of `contents`,
    mounted at `mount_point` until unmount()."""

    def __init__(self, image, mount_point, label, contents):
        self.image = image
        self.mount_point = mount_point
        self.label = label
        self._mounted = False
        if shutil.which("mkfs.ext4") is None:
            raise CaseSkipped("mkfs.ext4 (e2fsprogs) is missing")
        with open(image, "wb") as stream:
            stream.truncate(IMAGE_BYTES)
        os.makedirs(mount_point, exist_ok=True)
        run_tool(["mkfs.ext4", "-q", "-F", "-L", label, "-d", contents, image], "make an ext4 image")
        # The loop device clears itself once the file system lets it go.
        run_tool(["mount", "-o", "loop", "-t", "ext4", image, mount_point], "loop-mount a disk image")
        self._mounted = True

    def unmount(self):
        """Detaches the disk at once; the kernel lets it go when the last
        process using it does. Removes the image."""
        if self._mounted and _libc.umount2(os.fsencode(self.mount_point), MNT_DETACH) == 0:
            self._mounted = False
        try:
            os.remove(self.image)
        except FileNotFoundError:
            pass
