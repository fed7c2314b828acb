#pragma once
// Reads a mounted disk's name, space and readability without ever making
// the main thread wait, as a mount probe: on the utility pool, and when the
// read has not answered within the time limit the caller hears "unknown"
// instead (a hard-mounted network share that lost its server blocks statvfs
// without limit). A mount whose earlier read is still stuck is not read
// again: it is answered "unknown" at once.

#include <cstdint>
#include <functional>
#include <string>

struct QVVolumeFigures {
    // False when the read did not answer in time (the figures are then 0).
    bool known = false;
    std::string name;
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    // This user can list and enter the mount's root folder.
    bool readable = false;
};

class QVVolumeProbe {
public:
    using Reader = std::function<QVVolumeFigures(const std::string &mountPoint)>;
    using Completion = std::function<void(const QVVolumeFigures &figures)>;

    static constexpr int defaultTimeoutMilliseconds = 1500;

    // Calls `completion` on the main thread exactly once, never before this
    // call has returned. `reader` replaces the real read (tests).
    static void probe(const std::string &mountPoint, Completion completion,
                      int timeoutMilliseconds = defaultTimeoutMilliseconds, Reader reader = {});

    // The read itself, on the calling thread (it may block).
    static QVVolumeFigures read(const std::string &mountPoint);
};
