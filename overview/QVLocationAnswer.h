#pragma once
// Whether a location answers at all. On a dead network mount even a look
// at the item blocks without limit, so the look is taken on the probe pool
// and a location that has not answered within the time counts as gone:
// walks and snapshots are started only where it answered.

#include "platform/QVError.h"

#include <functional>
#include <string>

class QVLocationAnswer {
public:
    // Looks at the item at `path` and calls `then` on the main thread with
    // whether the look came back within `timeoutMs`.
    static void ask(const std::string &path, int timeoutMs, std::function<void(bool answered)> then);
    // The error of a location that did not answer in time.
    static QVError didNotAnswer(const std::string &path);
};
