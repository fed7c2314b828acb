#pragma once
// The program's only ways to run work off the caller's thread:
//  - the user-initiated pool (scans, tools) is a process-wide pool of its
//    own: Qt's global pool is left to Qt, whose painting waits for it;
//    walks of the user's folders run there too, but as work a quit need
//    not wait for (QVDispatchWalk());
//  - the utility pool (snapshots, saving and loading scan files) is a second
//    process-wide pool whose threads run at lower priority;
//  - the snapshot pool walks folders to tell whether they changed since
//    their last scan: such a walk can take minutes on a big folder, or never
//    end on a mount that dies under it, and must never keep a save or a
//    removal waiting behind it;
//  - the waiting-reader pool runs the readers a walk adds while it mostly
//    waits for the disk (a cold cache): its threads mostly sleep in the
//    kernel, so it has as many as there are cores beside the other pools;
//  - the probe pool runs questions that may block in the kernel without
//    limit (a look at a dead network mount): a stuck question ties up no
//    worker of the other pools, and nothing ever waits for this pool;
//  - the history pool reads the retained scans (Scan History, an earlier
//    scan to compare with): a file there that is not what it seems, or a
//    History folder on a mount that stops answering, can hold such a read
//    in the kernel, and it must then hold no thread a cleanup's steps or a
//    scan need;
//  - the release pool lets go of large things (a scan tree) away from the
//    main thread: its work is short and waits for nothing, and it has a
//    pool of its own so that it is never held up behind a save or a walk;
//  - main-thread delivery posts to the application object, so blocks posted
//    from one thread arrive in the order they were posted.
//    Once that object has gone, nothing is delivered.
// The program creates no thread of its own.
//
// A task that runs out of memory (std::bad_alloc) ends there, alone, with a
// line on the error output: Qt would end the whole process for it. Work
// that must tell of such a failure (a scan) catches it itself.

#include <functional>

class QThreadPool;

void QVDispatchUserInitiated(std::function<void()> work);
// On the user-initiated pool, behind every task queued there by the
// function above: for work that can wait while a scan's own readers are
// queued.
void QVDispatchUserInitiatedLast(std::function<void()> work);
// A walk of the user's folders (a scan, a read-ahead of its folders, a
// look at what a queue would free), on the user-initiated pool. A quit does
// not wait for it (see QVWaitForWorkToFinish()): it keeps nothing that
// must last, and a mount that stops answering under it can hold it in the
// kernel for good.
void QVDispatchWalk(std::function<void()> work);
// The same; false when the pool could not start a thread for the walk (the
// system is out of memory or threads): it then never runs, and the caller
// must end what waits for it.
bool QVTryDispatchWalk(std::function<void()> work);
void QVDispatchUtility(std::function<void()> work);
void QVDispatchSnapshot(std::function<void()> work);
void QVDispatchWaitingReader(std::function<void()> work);
void QVDispatchProbe(std::function<void()> work);
void QVDispatchHistoryRead(std::function<void()> work);
void QVDispatchRelease(std::function<void()> work);
// Runs `work` on the main thread, asynchronously, after events already posted.
void QVDispatchMain(std::function<void()> work);
// Runs `work` on the main thread after `milliseconds`.
void QVDispatchMainAfter(int milliseconds, std::function<void()> work);

QThreadPool *QVUserInitiatedPool();
QThreadPool *QVUtilityPool();
QThreadPool *QVSnapshotPool();
QThreadPool *QVWaitingReaderPool();
QThreadPool *QVProbePool();
QThreadPool *QVHistoryReadPool();
QThreadPool *QVReleasePool();

// Waits until the user-initiated, utility, snapshot, waiting-reader,
// history and release pools are idle, at most `timeoutMs` in all (-1: without limit).
// True when they are. The probe pool is not waited for.
bool QVWaitForBackgroundWork(int timeoutMs = -1);
// Waits until the work a quit must let finish has finished, at most
// `timeoutMs` (-1: without limit): the work of the user-initiated and
// utility pools (saves, moves to the Trash, exports) but walks, and the
// history pool's reads (a legacy scan it converts is written there). Walks,
// snapshots, the readers added while a walk waits for the disk, probes and
// releases may still run then: they keep nothing, and one stuck on a mount
// that no longer answers never ends. True when that work has finished.
bool QVWaitForWorkToFinish(int timeoutMs);
// Whether no pool runs or holds any task, probes included.
bool QVBackgroundWorkIsIdle();

// For a thread that has seen pool work finish without waiting through the
// functions above (it watched a pool go idle): under ThreadSanitizer, which
// cannot see Qt's own locks, makes what that work did visible to the
// caller. Does nothing in other builds.
void QVSeeFinishedWork();
