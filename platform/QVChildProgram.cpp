/*
 * Spawns a program with its standard output on a non-blocking pipe. readMore polls that pipe until
 * a deadline and appends what it reads to buffered_. readAvailable, readAll and readLine differ
 * only in the deadline they pass and in what they take back out. wait reaps the child while still
 * draining its output, and the destructor kills and reaps it when wait never did.
 */
#include "platform/QVChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

extern char **environ;

namespace {

long long nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int remainingMs(long long deadlineMs)
{
    const long long left = deadlineMs - nowMs();
    // Clamped at zero so poll never gets a negative timeout: a deadline 300 ms in the past gives
    // 0, and poll then returns at once.
    return left < 0 ? 0 : int(left);
}

} // namespace

std::unique_ptr<QVChildProgram> QVChildProgram::start(const std::string &program,
                                                      const std::vector<std::string> &arguments)
{
    int pipe[2];
    // Both ends close on exec; the dup2 copy made as the child's standard output does not carry
    // the flag, so only that copy reaches the program.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failed != 0) {
        ::close(pipe[0]);
        return nullptr;
    }
    // Read without waiting; the reads that wait poll first.
    ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<QVChildProgram>(new QVChildProgram(pid, pipe[0]));
}

QVChildProgram::~QVChildProgram()
{
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Retried on EINTR so the killed child is still reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(output_);
}

bool QVChildProgram::readMore(long long deadlineMs)
{
    if (ended_)
        return false;
    pollfd ready{output_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, remainingMs(deadlineMs));
    // An interrupted poll counts as progress, so the caller's loop polls again with whatever time
    // is left.
    if (polled < 0 && errno == EINTR)
        return true;
    if (polled <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0) {
        ended_ = true;
        return false;
    }
    buffered_.append(buffer, size_t(got));
    return true;
}

std::optional<std::string> QVChildProgram::readAvailable()
{
    // A deadline of now makes each poll return at once, so this drains only what is already in the
    // pipe.
    while (readMore(nowMs())) {
    }
    if (ended_ && buffered_.empty())
        return std::nullopt;
    return std::exchange(buffered_, std::string());
}

std::optional<std::string> QVChildProgram::readAll(int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    while (readMore(deadline)) {
    }
    // On timeout, the bytes read so far stay in buffered_.
    if (!ended_)
        return std::nullopt;
    return std::exchange(buffered_, std::string());
}

std::optional<std::string> QVChildProgram::readLine(int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos) {
        if (readMore(deadline))
            continue;
        // A last line the program ended without a line feed is a line too.
        if (ended_ && !buffered_.empty())
            return std::exchange(buffered_, std::string());
        return std::nullopt;
    }
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return line;
}

// The program's end is waited for on a descriptor of the process (which
// reads as ready once it has ended), its output read meanwhile so that it
// never blocks writing it.
std::optional<int> QVChildProgram::wait(int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    // The pidfd reads as ready once the process ends, so poll wakes on either the child's end or
    // new output; if it cannot be opened, the call gives none.
    const int process = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (process < 0)
        return std::nullopt;
    int status = 0;
    while (!reaped_) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if ((done < 0 && errno != EINTR) || nowMs() >= deadline)
            break;
        // poll ignores a negative descriptor, so output that has already ended is no longer
        // watched.
        pollfd ready[2] = {{process, POLLIN, 0}, {ended_ ? -1 : output_, POLLIN, 0}};
        ::poll(ready, 2, remainingMs(deadline));
        if (ready[1].revents != 0)
            readMore(nowMs());
    }
    ::close(process);
    // Not reaped means the time ran out; not WIFEXITED means a signal ended the program.
    if (!reaped_ || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<QVProgramRun> QVRunProgram(const std::string &program, const std::vector<std::string> &arguments,
                                         int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    const std::unique_ptr<QVChildProgram> child = QVChildProgram::start(program, arguments);
    if (!child)
        return std::nullopt;
    // Both steps share one deadline, so the whole run takes at most timeoutMs; on any none, the
    // child's destructor kills it.
    std::optional<std::string> output = child->readAll(remainingMs(deadline));
    if (!output)
        return std::nullopt;
    const std::optional<int> status = child->wait(remainingMs(deadline));
    if (!status)
        return std::nullopt;
    return QVProgramRun{*status, std::move(*output)};
}
