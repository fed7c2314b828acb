#pragma once
// Paths are byte strings: a Linux name is any bytes but "/" and NUL and
// need not be UTF-8. Everything that names an item on disk carries the
// bytes; QString is only for showing them.

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// The standard form of a path, computed lexically: a leading "~" or "~user"
// expanded, "//" and "/./" collapsed, a trailing "/" dropped ("/" kept), and
// ".." resolved in absolute paths only. Symbolic links are not resolved.
// An empty path stays empty.
std::string QVStandardizePath(std::string_view path);

// Whether the path is already in its standard form (QVStandardizePath
// would return it unchanged): absolute, no "//", "." or ".." components, no
// trailing "/". Lets hot loops skip the copy.
bool QVIsStandardAbsolutePath(std::string_view path);

// The last component: "c" for "/a/b/c", "/" for "/", "" for "".
std::string QVLastPathComponent(std::string_view path);

// The path without its last component: "/a/b" for "/a/b/c", "/" for "/a"
// and for "/", "" for a relative name without a slash.
std::string QVDeletingLastPathComponent(std::string_view path);

// The first `length` bytes of `name`, cut before a UTF-8 sequence rather
// than inside one (for shortening a name to what a file system takes).
std::string_view QVPrefixOfCharacters(std::string_view name, size_t length);

// `parent` + "/" + `name`, without doubling the slash of "/".
std::string QVAppendPathComponent(std::string_view parent, std::string_view name);

// The extension of a name (or of a path's last component), without the dot:
// the bytes after the last ".", where a dot that starts the name does not
// count. "a.tar.gz" -> "gz", ".bashrc" -> "", ".config.old" -> "old",
// "a." -> "" (present but empty), "README" -> "".
std::string QVPathExtension(std::string_view nameOrPath);

// Whether the name (or last component) has an extension, including an empty
// one ("a." has one; ".bashrc" and "README" do not).
bool QVHasPathExtension(std::string_view nameOrPath);

// Letters lower-cased: by Unicode's rules when the bytes are valid UTF-8,
// else only the ASCII letters (other bytes are kept as they are).
// Extensions and paths are compared in this form.
std::string QVLowercaseBytes(std::string_view bytes);
// The same into `out`, reusing its storage.
void QVLowercaseBytesInto(std::string_view bytes, std::string &out);

// Whether `path` is `ancestor` itself or lies below it.
bool QVPathIsEqualOrBelow(std::string_view path, std::string_view ancestor);

// Whether the bytes are well-formed UTF-8 (and so survive a round trip
// through QString).
bool QVIsValidUtf8(std::string_view bytes);

// Appends `bytes` to `out` as well-formed UTF-8: every byte that is not
// part of a well-formed sequence becomes U+FFFD, one for each byte, as
// QString::fromUtf8 decodes it. Files other programs read (exports) hold
// names this way.
void QVAppendValidUtf8(std::string &out, std::string_view bytes);

// Text for showing a byte path or name: UTF-8 decoded, invalid bytes as U+FFFD.
QString QVDisplayString(std::string_view bytes);

// Bytes of a path the user typed or picked (UTF-8). Not for round-tripping
// displayed names: keep the original bytes for actions.
std::string QVPathFromUserText(const QString &text);

inline QByteArray QVToByteArray(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}
inline std::string QVFromByteArray(const QByteArray &bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}
