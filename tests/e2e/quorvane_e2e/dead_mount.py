"""A mount whose server never answers, as a dead network mount behaves:
every look at it blocks until the mount goes. Made only in the case's own
mount namespace (leave_system_mount_namespace), so that no other process
on the machine can meet it."""

import os

from .errors import CaseSkipped
from .spare_disk import MNT_DETACH, _failure, _libc


class DeadMount:
    """A FUSE file system at `mount_point` whose server end this process
    holds and never reads, until remove()."""

    def __init__(self, mount_point):
        self.mount_point = mount_point
        try:
            # Not inherited: the application must not hold the server's end.
            self._server = os.open("/dev/fuse", os.O_RDWR)
        except OSError as error:
            raise CaseSkipped(f"a FUSE mount is not possible here: /dev/fuse: {error.strerror}")
        os.makedirs(mount_point, exist_ok=True)
        options = f"fd={self._server},rootmode=40000,user_id=0,group_id=0,allow_other".encode()
        if _libc.mount(b"qv-unanswered", os.fsencode(mount_point), b"fuse", 0, options) != 0:
            reason = _failure("mount")
            os.close(self._server)
            raise CaseSkipped(f"a FUSE mount is not possible here: {reason}")

    def remove(self):
        """Closing the server's end aborts the connection: every call blocked
        on the mount fails. Then the mount goes."""
        if self._server is not None:
            os.close(self._server)
            self._server = None
            _libc.umount2(os.fsencode(self.mount_point), MNT_DETACH)
