#pragma once
// The program's only ways to run work off the caller's thread:
//  - the user-initiated pool (scans, tools) is Qt's global thread pool;
//  - the utility pool (snapshots, saving and loading scan files) is a second
//    process-wide pool whose threads run at lower priority;
//  - main-thread delivery posts to the application object, so blocks posted
//    from one thread arrive in the order they were posted.
// The program creates no thread of its own.

#include <functional>

class QThreadPool;

void QVDispatchUserInitiated(std::function<void()> work);
void QVDispatchUtility(std::function<void()> work);
// Runs `work` on the main thread, asynchronously, after events already posted.
void QVDispatchMain(std::function<void()> work);
// Runs `work` on the main thread after `milliseconds`.
void QVDispatchMainAfter(int milliseconds, std::function<void()> work);

QThreadPool *QVUserInitiatedPool();
QThreadPool *QVUtilityPool();

// Waits until both pools are idle (used on quit, after cancelling scans).
void QVWaitForBackgroundWork();
