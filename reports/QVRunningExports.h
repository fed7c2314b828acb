#pragma once
// The exports still writing, so that quitting can stop them: an export cut
// off by the end of the process would leave its hidden temporary file in
// the user's folder. Quitting the application cancels every running export;
// each then removes its temporary file and ends before the process waits
// for its pools.
//
// Thread-safe.

#include "platform/QVCancellationFlag.h"

#include <memory>

class QVRunningExports {
public:
    // Held by one running export for as long as it runs.
    class Ticket {
    public:
        ~Ticket();
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        // Raised when the export must stop.
        const QVCancellationFlag &cancelled() const { return flag_; }

    private:
        friend class QVRunningExports;
        Ticket() = default;
        QVCancellationFlag flag_;
    };

    // Registers an export. The first call also has the application's quit
    // cancel every running export.
    static std::shared_ptr<Ticket> begin();
    // Asks every running export to stop.
    static void cancelAll();
    // How many exports are registered now.
    static size_t runningCount();
};
