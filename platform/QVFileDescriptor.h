#pragma once
// An open file descriptor that is closed when it goes: one owner at a
// time, handed on by moving.

class QVFileDescriptor {
public:
    QVFileDescriptor() = default;
    // Takes `fd` (a negative one holds nothing).
    explicit QVFileDescriptor(int fd) : fd_(fd) {}
    QVFileDescriptor(QVFileDescriptor &&other) noexcept;
    QVFileDescriptor &operator=(QVFileDescriptor &&other) noexcept;
    QVFileDescriptor(const QVFileDescriptor &) = delete;
    QVFileDescriptor &operator=(const QVFileDescriptor &) = delete;
    ~QVFileDescriptor();

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
