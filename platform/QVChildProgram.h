#pragma once
// A program run without a shell, its standard output read through a pipe
// (standard input and error are /dev/null). Started with posix_spawn: the
// sanitizers follow it as they follow a fork. Qt's own process launcher
// lets the child run in the parent's memory until it executes the program,
// which ThreadSanitizer takes for the parent's own work and loses its
// track of the parent's threads.
//
// One thread uses an object at a time.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVChildProgram {
public:
    // Starts `program` (looked up on PATH when it holds no "/"); null when
    // it cannot be started.
    static std::unique_ptr<QVChildProgram> start(const std::string &program, const std::vector<std::string> &arguments);
    // Kills the program if it still runs, and reaps it.
    ~QVChildProgram();
    QVChildProgram(const QVChildProgram &) = delete;
    QVChildProgram &operator=(const QVChildProgram &) = delete;

    pid_t pid() const { return pid_; }
    // The read end of the program's output, for a caller that waits for it
    // with its own event loop (readAvailable()).
    int outputDescriptor() const { return output_; }
    // Reads what the program has written so far without waiting, and
    // hands it over; none once the output is closed and all of it taken.
    std::optional<std::string> readAvailable();
    // What the program writes until it closes its output; none when that
    // does not happen within `timeoutMs`.
    std::optional<std::string> readAll(int timeoutMs);
    // The next line it writes, without the line feed (the last one may
    // have none); none at the end of the output or when none comes within
    // `timeoutMs`.
    std::optional<std::string> readLine(int timeoutMs);
    // Waits for the program to end: its exit status, none when a signal
    // ended it or it still runs after `timeoutMs`.
    std::optional<int> wait(int timeoutMs);

private:
    QVChildProgram(pid_t pid, int output) : pid_(pid), output_(output) {}
    // Reads what is there into buffered_; false at the end of the output
    // or once the time is out.
    bool readMore(long long deadlineMs);

    pid_t pid_;
    int output_;
    bool reaped_ = false;
    bool ended_ = false; // the output is closed
    std::string buffered_;
};

// Runs a program to its end.
struct QVProgramRun {
    int exitStatus = 0;
    std::string output;
};
// None when it cannot start, is ended by a signal, or does not end within
// `timeoutMs` (it is killed then).
std::optional<QVProgramRun> QVRunProgram(const std::string &program, const std::vector<std::string> &arguments,
                                         int timeoutMs);
