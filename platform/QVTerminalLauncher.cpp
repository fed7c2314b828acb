#include "platform/QVTerminalLauncher.h"

#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool isExecutableFile(const std::string &path)
{
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && access(path.c_str(), X_OK) == 0;
}

// `name` looked up the way a shell would: as given when it holds a "/",
// else in each folder of $PATH in turn.
std::optional<std::string> findProgram(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    const char *searchPath = getenv("PATH");
    const std::string folders = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Reads the errno the grandchild reports when it cannot enter the folder or
// run the program; 0 once exec succeeded (the pipe closes on exec).
int readChildFailure(int fd)
{
    int failure = 0;
    ssize_t got;
    do {
        got = read(fd, &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof failure) ? failure : 0;
}

// Why no terminal was found, naming what was looked for.
QVError noTerminalError()
{
    const char *terminal = getenv("TERMINAL");
    const QString variable = terminal && *terminal
        ? QStringLiteral("$TERMINAL names \u201C%1\u201D, which was not found").arg(QVDisplayString(terminal))
        : QStringLiteral("$TERMINAL is not set");
    return QVError{QString::fromLatin1(QVPOSIXErrorDomain), ENOENT,
                   QStringLiteral("No terminal program was found: x-terminal-emulator is not on the PATH and %1.")
                       .arg(variable)};
}

} // namespace

std::optional<std::string> QVTerminalLauncher::terminalProgram()
{
    if (std::optional<std::string> found = findProgram("x-terminal-emulator"))
        return found;
    const char *terminal = getenv("TERMINAL");
    return terminal ? findProgram(terminal) : std::nullopt;
}

bool QVTerminalLauncher::openFolder(const std::string &folder, QVError *error)
{
    const std::optional<std::string> program = terminalProgram();
    if (!program) {
        QVSetError(error, noTerminalError());
        return false;
    }
    // The folder is opened here, so that a folder that does not answer
    // holds up this thread alone, never a child process left behind.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        QVSetError(error, QVError::fromErrno(errno, QStringLiteral("Cannot open the terminal")));
        return false;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        QVSetError(error, QVError::fromErrno(errno));
        close(folderFd);
        return false;
    }
    // Everything the children use is prepared before fork: after it only
    // async-signal-safe calls run.
    const char *programPath = program->c_str();
    char *const arguments[] = {const_cast<char *>(programPath), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // The child forks the terminal and leaves at once, so the terminal
        // is adopted by init and never becomes our zombie.
        const pid_t terminal = fork();
        if (terminal == 0) {
            setsid();
            int failure = 0;
            if (fchdir(folderFd) != 0)
                failure = errno;
            else {
                execv(programPath, arguments);
                failure = errno;
            }
            (void)!write(report[1], &failure, sizeof failure);
            _exit(127);
        }
        if (terminal < 0) {
            const int failure = errno;
            (void)!write(report[1], &failure, sizeof failure);
        }
        _exit(0);
    }
    close(report[1]);
    close(folderFd);
    if (child < 0) {
        const int failure = errno;
        close(report[0]);
        QVSetError(error, QVError::fromErrno(failure));
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int failure = readChildFailure(report[0]);
    close(report[0]);
    if (failure != 0) {
        QVSetError(error, QVError::fromErrno(failure, QStringLiteral("Cannot open the terminal")));
        return false;
    }
    return true;
}

void QVTerminalLauncher::openFolderInBackground(const std::string &folder, Completion completion, int timeoutMs)
{
    auto start = [](const std::string &path) {
        QVError error;
        return openFolder(path, &error) ? std::optional<QVError>() : std::optional<QVError>(error);
    };
    QVMountProbe::ask<std::optional<QVError>>(
        {folder}, start, timeoutMs,
        [folder, completion = std::move(completion)](std::vector<std::optional<std::optional<QVError>>> outcome) {
            if (!completion)
                return;
            if (!outcome.front()) {
                completion(QVError{QString::fromLatin1(QVPOSIXErrorDomain), ETIMEDOUT,
                                   QStringLiteral("\u201C%1\u201D did not answer in time.").arg(QVDisplayString(folder))});
                return;
            }
            completion(*outcome.front());
        });
}
