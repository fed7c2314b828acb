#pragma once
// The in-progress marker ("ScanInProgress" in the application data folder):
// present from the start of a batch of scans to the end of its last scan.
// Writing it flushes the file and its folder to disk, which can take long
// on a busy disk (or for ever on a folder that stopped answering), so the
// main thread only asks: the file work runs on the utility pool, in the
// order asked. A save of a finished scan brings the marker up to date first
// (apply), so the marker of its batch is on disk before the scan is.

#include <deque>
#include <memory>
#include <mutex>

// Copies share their requests: a worker holds a copy, so it may outlive
// the owner.
class QVScanMarker {
public:
    QVScanMarker();

    // Asks for the marker to be present (a batch began) or gone (the batch
    // ended, or at launch). Returns at once.
    void request(bool present);

    // Carries out, on the calling thread (a worker), every request not yet
    // carried out, in the order they were made. Any thread; requests carried
    // out by another caller are not repeated.
    void apply();

private:
    struct Requests {
        // Held while the file is written or removed, which may never end:
        // the main thread never takes it.
        std::mutex working;
        std::mutex queue; // guards pending, only for a moment
        std::deque<bool> pending;
    };
    static void applyRequests(Requests &requests);

    std::shared_ptr<Requests> requests_;
};
