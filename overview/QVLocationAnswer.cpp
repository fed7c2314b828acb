/*
 * Checks whether a location responds by running a single look at its path through the mount probe
 * with a timeout. The look's result is ignored; only whether it returned in time matters.
 * didNotAnswer builds a POSIX ETIMEDOUT error that names the path.
 */
#include "overview/QVLocationAnswer.h"

#include "platform/QVFileFacts.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <fcntl.h>

void QVLocationAnswer::ask(const std::string &path, int timeoutMs, std::function<void(bool answered)> then)
{
    // A look at the item itself: whatever it finds, it answered.
    auto look = [](const std::string &item) {
        QVFileFacts facts;
        QVReadFileFacts(AT_FDCWD, item.c_str(), facts);
        return true;
    };
    QVMountProbe::ask<bool>({path}, look, timeoutMs,
                            [then = std::move(then)](std::vector<std::optional<bool>> answers) {
                                // With one path asked, there is one answer slot, and an empty slot
                                // means the time ran out.
                                then(answers.front().has_value());
                            });
}

QVError QVLocationAnswer::didNotAnswer(const std::string &path)
{
    return QVError{QString::fromLatin1(QVPOSIXErrorDomain), ETIMEDOUT,
                   QStringLiteral("\u201C%1\u201D did not answer in time.").arg(QVDisplayString(path))};
}
