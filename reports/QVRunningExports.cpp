/*
 * Keeps a process-wide list of live tickets, guarded by one mutex. begin adds a ticket and the
 * Ticket destructor removes it, so the list holds only tickets that still exist. cancelAll raises
 * every listed ticket's flag. The quit hook is connected once, on the first begin.
 */
#include "reports/QVRunningExports.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const QVRunningExports::Ticket *> tickets;
};

Registry &registry()
{
    // A function-local static is built on first use, and C++ makes that first use thread-safe.
    static Registry shared;
    return shared;
}

void cancelOnQuit()
{
    static std::once_flag connected;
    // If no QCoreApplication exists at the first call, nothing is connected, and later calls do
    // not try again. The direct connection runs cancelAll in the thread that emits aboutToQuit.
    std::call_once(connected, [] {
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             &QVRunningExports::cancelAll, Qt::DirectConnection);
    });
}

} // namespace

QVRunningExports::Ticket::~Ticket()
{
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    // Runs under the same mutex as cancelAll, so a ticket cannot leave the list while cancelAll is
    // walking it.
    std::erase(shared.tickets, this);
}

std::shared_ptr<QVRunningExports::Ticket> QVRunningExports::begin()
{
    cancelOnQuit();
    // Plain new is used because Ticket's constructor is private to everything but
    // QVRunningExports; make_shared could not call it.
    std::shared_ptr<Ticket> ticket(new Ticket);
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    shared.tickets.push_back(ticket.get());
    return ticket;
}

void QVRunningExports::cancelAll()
{
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    for (const Ticket *ticket : shared.tickets)
        ticket->cancelled().cancel();
}

size_t QVRunningExports::runningCount()
{
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    return shared.tickets.size();
}
