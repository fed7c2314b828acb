/*
 * Handles paths as byte strings, lexically, touching the system only to look up a "~user" home
 * folder. QVStandardizePath first asks QVIsStandardAbsolutePath and returns such paths unchanged;
 * otherwise it expands a leading tilde, splits on slashes, drops empty and "." parts, resolves
 * ".." against a stack of parts and joins them again. The component and extension helpers cut at
 * the last slash or dot of a string view. Lowercasing and validation go through Qt's UTF-8
 * decoder, while QVAppendValidUtf8 repairs bytes with its own range checks of each sequence.
 */
#include "platform/QVPath.h"

#include "platform/QVASCIICase.h"
#include "platform/QVStandardPaths.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <pwd.h>
#include <vector>

// Only a leading "~" is expanded: "~" and "~/x" take QVHomePath(), "~user/x" takes that user's
// home folder from the password database.
static std::string expandTilde(std::string_view path)
{
    if (path.empty() || path[0] != '~')
        return std::string(path);
    const size_t slash = path.find('/');
    // For "~user/docs" the slash is at 5, so user is bytes 1 to 4 ("user") and rest is "/docs";
    // without a slash the whole tail is the user name and rest is empty.
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    std::string home;
    if (user.empty()) {
        home = QVHomePath();
    } else {
        const std::string name(user);
        passwd entry {};
        passwd *found = nullptr;
        // getpwnam_r stores the entry's strings in this buffer; any failure, including a buffer
        // too small for the entry, leaves the path unexpanded.
        char buffer[4096];
        if (::getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
            return std::string(path); // unknown user: leave as typed
        home = found->pw_dir;
    }
    // Any doubled slash where home meets rest is collapsed by the component walk in
    // QVStandardizePath.
    return home + std::string(rest);
}

// An absolute path without "//", "." or ".." components and without a
// trailing "/" is already in standard form. Paths built from a standard
// root by appending names (every path of a scan) are.
bool QVIsStandardAbsolutePath(std::string_view path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    size_t start = 1;
    // Each pass takes the bytes up to the next slash, or the end, as one component: for "/a//b"
    // the second component is empty, so the path is rejected.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

std::string QVStandardizePath(std::string_view input)
{
    if (input.empty())
        return {};
    // A path already in standard form is copied as is, skipping tilde expansion and the split.
    if (QVIsStandardAbsolutePath(input))
        return std::string(input);
    const std::string path = expandTilde(input);
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    std::string_view view(path);
    size_t start = 0;
    while (start <= view.size()) {
        size_t slash = view.find('/', start);
        if (slash == std::string_view::npos)
            slash = view.size();
        const std::string_view part = view.substr(start, slash - start);
        start = slash + 1;
        // Dropping empty and "." parts is what collapses "//" and "/./".
        if (part.empty() || part == ".")
            continue;
        // In an absolute path ".." pops the last part, and at the root it is dropped: "/../a"
        // gives "/a". In a relative path every ".." is kept, so "a/../b" stays "a/../b".
        if (part == ".." && absolute) {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    // The result keeps a subset of the expanded path's parts and slashes, so it never outgrows it.
    result.reserve(path.size());
    if (absolute)
        result.push_back('/');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result.push_back('/');
        result.append(parts[i]);
    }
    // Nothing left: an absolute path reduced to the root gives "/", a relative one such as "./"
    // gives ".".
    if (result.empty())
        return absolute ? std::string("/") : std::string(".");
    return result;
}

std::string QVLastPathComponent(std::string_view path)
{
    // Trailing slashes are trimmed first, keeping at least one byte, so "/a/b/" gives "b" and
    // "///" is reduced to "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string QVDeletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The only slash is the leading one, so the parent is the root: "/a" gives "/", and so does
    // "/" itself.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string QVAppendPathComponent(std::string_view parent, std::string_view name)
{
    std::string result;
    result.reserve(parent.size() + name.size() + 1);
    result.append(parent);
    // An empty parent also gets the slash, giving "/name".
    if (result.empty() || result.back() != '/')
        result.push_back('/');
    result.append(name);
    return result;
}

// Unlike QVLastPathComponent it keeps trailing slashes, so "a.b/" yields an empty name and no
// extension.
static std::string_view lastComponentView(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool QVHasPathExtension(std::string_view nameOrPath)
{
    const std::string_view name = lastComponentView(nameOrPath);
    const size_t dot = name.rfind('.');
    // A dot at 0 starts a dotfile name and does not count; "a." has its dot at 1, so it has an
    // empty extension.
    return dot != std::string_view::npos && dot != 0;
}

std::string QVPathExtension(std::string_view nameOrPath)
{
    const std::string_view name = lastComponentView(nameOrPath);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

static void assignAsciiLowercase(std::string_view bytes, std::string &out)
{
    out.assign(bytes);
    for (char &c : out)
        c = QVASCIILower(c);
}

void QVLowercaseBytesInto(std::string_view bytes, std::string &out)
{
    // Pure ASCII skips the decoder; any byte at 0x80 or above sends the bytes through UTF-8
    // decoding.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii)
        return assignAsciiLowercase(bytes, out);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // Invalid UTF-8 would decode with U+FFFD in place of bytes, so only ASCII letters are lowered
    // and every other byte is kept.
    if (decoder.hasError())
        return assignAsciiLowercase(bytes, out);
    // Unicode lowering can change byte lengths, so out is assigned from the re-encoded text rather
    // than edited in place.
    const QByteArray lowered = text.toLower().toUtf8();
    out.assign(lowered.constData(), size_t(lowered.size()));
}

std::string QVLowercaseBytes(std::string_view bytes)
{
    std::string result;
    QVLowercaseBytesInto(bytes, result);
    return result;
}

std::string_view QVPrefixOfCharacters(std::string_view name, size_t length)
{
    if (length >= name.size())
        return name;
    // Steps back over continuation bytes (10xxxxxx): for bytes 61 C3 A9 and length 2, byte 2 is
    // A9, so the cut moves to 1 and gives the one byte 61.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

bool QVPathIsEqualOrBelow(std::string_view path, std::string_view ancestor)
{
    if (ancestor.empty())
        return false;
    if (path == ancestor)
        return true;
    // The root is the ancestor of every absolute path.
    if (ancestor == "/")
        return !path.empty() && path[0] == '/';
    // The byte after the prefix must be a slash, so "/ab" is not below "/a".
    return path.size() > ancestor.size() && path.substr(0, ancestor.size()) == ancestor
        && path[ancestor.size()] == '/';
}

bool QVIsValidUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // The decoded text is unused; only the decoder's error flag answers.
    return !decoder.hasError();
}

// The length of the well-formed UTF-8 sequence that starts `bytes` at
// `at`, or 0 when the byte there starts none (the ranges of the Unicode
// standard's table of well-formed byte sequences: no overlong forms, no
// surrogates, nothing above U+10FFFF).
static size_t wellFormedSequenceLength(std::string_view bytes, size_t at)
{
    // byteAt gives 0 past the end, which no continuation range accepts; continuation also checks
    // the bound itself.
    const auto byteAt = [&](size_t i) { return at + i < bytes.size() ? uint8_t(bytes[at + i]) : uint8_t(0); };
    const auto continuation = [&](size_t i, uint8_t low = 0x80, uint8_t high = 0xBF) {
        const uint8_t b = byteAt(i);
        return at + i < bytes.size() && b >= low && b <= high;
    };
    const uint8_t lead = byteAt(0);
    if (lead < 0x80)
        return 1;
    // Leads C0 and C1 are left out, as they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 needs a second byte of A0 or above (no overlong forms), ED one of at most 9F (no
        // surrogates).
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs a second byte of 90 or above, F4 one of at most 8F (nothing past U+10FFFF);
        // leads from F5 up return 0.
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void QVAppendValidUtf8(std::string &out, std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    size_t start = 0; // the first byte not yet copied
    size_t at = 0;
    // Valid bytes are not copied one by one: start marks the first uncopied byte, and only an
    // invalid byte flushes the run before it.
    while (at < bytes.size()) {
        if (uint8_t(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const size_t length = wellFormedSequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        out.append(bytes.substr(start, at - start));
        out.append(replacement);
        // Each bad byte gets its own U+FFFD and the scan resumes right after it: for bytes 61 C3
        // 62, C3 has no continuation, so 61 is copied, U+FFFD appended and start moves to 62.
        start = ++at;
    }
    // The tail after the last invalid byte, or all of bytes when none was invalid, is copied in
    // one append.
    out.append(bytes.substr(start));
}

QString QVDisplayString(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::string QVPathFromUserText(const QString &text)
{
    return text.toUtf8().toStdString();
}
