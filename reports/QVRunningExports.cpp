#include "reports/QVRunningExports.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
};

Registry &registry()
{
    static Registry shared;
    return shared;
}

void cancelOnQuit()
{
    static std::once_flag connected;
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
    std::erase(shared.flags, flag_);
}

std::shared_ptr<QVRunningExports::Ticket> QVRunningExports::begin()
{
    cancelOnQuit();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    shared.flags.push_back(flag);
    return std::shared_ptr<Ticket>(new Ticket(std::move(flag)));
}

void QVRunningExports::cancelAll()
{
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    for (const auto &flag : shared.flags)
        flag->store(true);
}

size_t QVRunningExports::runningCount()
{
    Registry &shared = registry();
    std::lock_guard guard(shared.mutex);
    return shared.flags.size();
}
