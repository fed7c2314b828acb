/*
 * Reads a mount's name, sizes and readability on the calling thread in read, while probe hands
 * that read (or a test's reader) to the mount probe for a single mount point and turns its one
 * optional answer into figures for the completion.
 */
#include "platform/QVVolumeProbe.h"

#include "platform/QVBookmark.h"
#include "platform/QVMountProbe.h"
#include "platform/QVVolumeInfo.h"

QVVolumeFigures QVVolumeProbe::read(const std::string &mountPoint)
{
    const QVVolumeInfo info = QVVolumeInfo::read(mountPoint);
    QVVolumeFigures figures;
    // Reaching this point means the read answered, so known is true; unknown figures come only
    // from probe's empty answer.
    figures.known = true;
    // With no name from the volume info, the name is derived from the mount point instead.
    figures.name = info.name().empty() ? QVVolumeInfo::volumeName(mountPoint, {}) : info.name();
    figures.totalBytes = info.capacity();
    figures.availableBytes = info.availableCapacity();
    figures.readable = QVBookmark::startAccessing(mountPoint);
    return figures;
}

void QVVolumeProbe::probe(const std::string &mountPoint, Completion completion, int timeoutMilliseconds,
                          Reader reader)
{
    std::function<QVVolumeFigures(const std::string &)> question = reader ? std::move(reader) : Reader(&read);
    QVMountProbe::ask<QVVolumeFigures>(
        {mountPoint}, std::move(question), timeoutMilliseconds,
        [completion = std::move(completion)](std::vector<std::optional<QVVolumeFigures>> answers) {
            // An empty answer list or an empty first answer gives default figures: known false,
            // sizes 0, not readable.
            if (completion)
                completion(!answers.empty() && answers.front() ? *answers.front() : QVVolumeFigures{});
        });
}
