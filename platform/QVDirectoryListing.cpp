#include "platform/QVDirectoryListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

QVDirectoryListing::~QVDirectoryListing()
{
    close();
}

QVDirectoryListing::QVDirectoryListing(QVDirectoryListing &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , listError_(other.listError_)
    , names_(std::move(other.names_))
    , order_(std::move(other.order_))
    , facts_(std::move(other.facts_))
    , errors_(std::move(other.errors_))
{
}

QVDirectoryListing &QVDirectoryListing::operator=(QVDirectoryListing &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        listError_ = other.listError_;
        names_ = std::move(other.names_);
        order_ = std::move(other.order_);
        facts_ = std::move(other.facts_);
        errors_ = std::move(other.errors_);
    }
    return *this;
}

void QVDirectoryListing::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void QVDirectoryListing::clear()
{
    close();
    listError_ = 0;
    std::vector<char>().swap(names_);
    std::vector<uint32_t>().swap(order_);
    std::vector<QVFileFacts>().swap(facts_);
    std::vector<int>().swap(errors_);
}

void QVDirectoryListing::read(int fd, std::vector<char> &buffer, const std::atomic<bool> *stop,
                              const std::atomic<bool> *alsoStop)
{
    clear();
    fd_ = fd;
    readNames(buffer);
    sortNames();
    readFacts(stop, alsoStop);
}

void QVDirectoryListing::readNames(std::vector<char> &buffer)
{
    while (listError_ == 0) {
        const ssize_t got = ::getdents64(fd_, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno != EINTR)
                listError_ = errno;
            continue;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (isDotOrDotDot(name))
                continue;
            const size_t length = std::strlen(name);
            if (names_.size() + length + 1 > std::numeric_limits<uint32_t>::max()) {
                listError_ = EOVERFLOW;
                return;
            }
            order_.push_back(uint32_t(names_.size()));
            names_.insert(names_.end(), name, name + length + 1);
        }
    }
}

void QVDirectoryListing::sortNames()
{
    const char *base = names_.data();
    std::sort(order_.begin(), order_.end(),
              [base](uint32_t a, uint32_t b) { return std::strcmp(base + a, base + b) < 0; });
}

static bool isSet(const std::atomic<bool> *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

void QVDirectoryListing::readFacts(const std::atomic<bool> *stop, const std::atomic<bool> *alsoStop)
{
    facts_.resize(order_.size());
    errors_.assign(order_.size(), 0);
    for (size_t i = 0; i < order_.size(); ++i) {
        if (i % 256 == 255 && (isSet(stop) || isSet(alsoStop))) {
            std::fill(errors_.begin() + ptrdiff_t(i), errors_.end(), ECANCELED);
            return;
        }
        errors_[i] = QVReadFileFacts(fd_, name(i), facts_[i]);
    }
}
