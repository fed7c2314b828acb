#pragma once
// The limit on open files. A scan keeps many folders open at once, on
// several threads (its own ladder of folders, each read-ahead worker, each
// thread reading a large folder's facts), while the soft limit is often
// 1024 or lower where a shell lowered it; a folder that cannot be opened
// is a folder the scan cannot count. As programs that keep many files open
// do, the soft limit is raised to the hard one at start. Nothing in the
// program waits with select(), which cannot watch a descriptor above 1023:
// Qt and GLib wait with poll().

// Raises this process's soft limit on open files to its hard limit. True
// when the soft limit is the hard one afterwards.
bool QVRaiseOpenFileLimit();
