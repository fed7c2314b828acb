/*
 * Decides by MIME type whether a regular file can be previewed, and reads a file's head to test
 * for an MPEG transport stream. The type comes from the extension, and from the contents only when
 * the extension gives nothing specific. The type passes when it is under a content family,
 * inherits text/plain, or matches a listed document or archive type.
 */
#include "platform/QVFileContentType.h"

#include "platform/QVPath.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Documents that are not text/ types.
constexpr std::array<std::string_view, 7> documentTypes = {
    "application/pdf", "application/postscript", "application/rtf", "application/epub+zip",
    "application/msword", "application/vnd.ms-excel", "application/vnd.ms-powerpoint",
};
// These are name prefixes: any type whose name starts with one of them counts as a document.
constexpr std::array<std::string_view, 2> documentFamilies = {
    "application/vnd.oasis.opendocument.", "application/vnd.openxmlformats-officedocument.",
};
constexpr std::array<std::string_view, 12> archiveTypes = {
    "application/zip", "application/x-tar", "application/gzip", "application/x-bzip2", "application/x-xz",
    "application/zstd", "application/x-7z-compressed", "application/vnd.rar", "application/x-cpio",
    "application/x-cd-image", "application/x-apple-diskimage", "application/x-raw-disk-image",
};

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    // lstat is used, so a symbolic link is not a regular file even when it points at one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The type by the name, else by the contents; an empty file is known only
// by its name.
QMimeType typeOf(const std::string &path)
{
    QMimeDatabase database;
    const QString name = QFile::decodeName(QVToByteArray(path));
    QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type is application/octet-stream, which says nothing, so the contents are tried
    // instead.
    if (!type.isValid() || type.isDefault())
        type = database.mimeTypeForFile(name, QMimeDatabase::MatchContent);
    return type;
}

// inherits also matches subtypes, so a type derived from a listed one counts too.
bool isOneOf(const QMimeType &type, auto names)
{
    for (std::string_view name : names)
        if (type.inherits(QString::fromLatin1(name.data(), qsizetype(name.size()))))
            return true;
    return false;
}

bool isContentOrArchive(const QMimeType &type)
{
    const QString name = type.name();
    for (const char *family : {"text/", "image/", "audio/", "video/"})
        if (name.startsWith(QLatin1String(family)))
            return true;
    if (type.inherits(QStringLiteral("text/plain")) || isOneOf(type, documentTypes) || isOneOf(type, archiveTypes))
        return true;
    for (std::string_view family : documentFamilies)
        if (name.startsWith(QLatin1String(family.data(), qsizetype(family.size()))))
            return true;
    return false;
}

} // namespace

bool QVFileIsPreviewable(const std::string &path)
{
    if (path.empty() || !isRegularFile(path))
        return false;
    const QMimeType type = typeOf(path);
    // Matching an empty file by content gives application/x-zerosize, which is refused here.
    return type.isValid() && !type.isDefault() && type.name() != QLatin1String("application/x-zerosize")
        && isContentOrArchive(type);
}

std::optional<bool> QVFileHoldsTransportStream(const std::string &path)
{
    // The magic looks at bytes up to 772: a kilobyte holds them all.
    constexpr size_t headLength = 1024;
    // O_NONBLOCK keeps the open from waiting on a FIFO or a device, and O_NOFOLLOW makes it fail
    // on a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray head(headLength, '\0');
    ssize_t length = -1;
    // Only a regular file is read. For anything else the length stays -1, and the answer is none.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            length = ::pread(fd, head.data(), headLength, 0);
        while (length < 0 && errno == EINTR);
    }
    ::close(fd);
    if (length < 0)
        return std::nullopt;
    // A file shorter than a kilobyte is matched on the bytes it has.
    head.truncate(qsizetype(length));
    return QMimeDatabase().mimeTypeForData(head).inherits(QStringLiteral("video/mp2t"));
}
