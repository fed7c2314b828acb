#include "platform/QVVolumeProbe.h"

#include "platform/QVBookmark.h"
#include "platform/QVDispatch.h"
#include "platform/QVVolumeInfo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace {

std::mutex &readingMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string> &readingMountPoints()
{
    static std::set<std::string> points;
    return points;
}

bool beginReading(const std::string &mountPoint)
{
    std::lock_guard lock(readingMutex());
    return readingMountPoints().insert(mountPoint).second;
}

void endReading(const std::string &mountPoint)
{
    std::lock_guard lock(readingMutex());
    readingMountPoints().erase(mountPoint);
}

// The one answer of a probe: the read's or the timeout's, whichever comes first.
struct ProbeAnswer {
    std::atomic<bool> given{false};
    QVVolumeProbe::Completion completion;

    void give(const QVVolumeFigures &figures)
    {
        if (!given.exchange(true) && completion)
            completion(figures);
    }
};

} // namespace

QVVolumeFigures QVVolumeProbe::read(const std::string &mountPoint)
{
    const QVVolumeInfo info = QVVolumeInfo::read(mountPoint);
    QVVolumeFigures figures;
    figures.known = true;
    figures.name = info.name().empty() ? QVVolumeInfo::volumeName(mountPoint, {}) : info.name();
    figures.totalBytes = info.capacity();
    figures.availableBytes = info.availableCapacity();
    figures.readable = QVBookmark::startAccessing(mountPoint);
    return figures;
}

bool QVVolumeProbe::isReading(const std::string &mountPoint)
{
    std::lock_guard lock(readingMutex());
    return readingMountPoints().count(mountPoint) != 0;
}

void QVVolumeProbe::probe(const std::string &mountPoint, Completion completion, int timeoutMilliseconds,
                          Reader reader)
{
    auto answer = std::make_shared<ProbeAnswer>();
    answer->completion = std::move(completion);
    if (!beginReading(mountPoint)) {
        QVDispatchMain([answer] { answer->give(QVVolumeFigures{}); });
        return;
    }
    QVDispatchMainAfter(timeoutMilliseconds, [answer] { answer->give(QVVolumeFigures{}); });
    QVDispatchUtility([answer, mountPoint, reader = std::move(reader)] {
        const QVVolumeFigures figures = reader ? reader(mountPoint) : read(mountPoint);
        endReading(mountPoint);
        QVDispatchMain([answer, figures] { answer->give(figures); });
    });
}
