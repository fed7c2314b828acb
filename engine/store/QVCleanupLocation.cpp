/*
 * Records which cleanup path texts a folder's lower-cased path holds once "/" is added, as one bit
 * per text. A child folder's bits come from its parent's bits and its own name, using only the
 * first and last keptBytes bytes of the path. ofFolder makes the one full-path pass at the top of
 * a walk, inside() steps down one name at a time, and kindOfItem turns the bits into a kind
 * through QVCleanupKindOfLocatedItem. exact_ marks where these steps may stand in for
 * QVCleanupKindForItem.
 */
#include "engine/store/QVCleanupLocation.h"

#include "engine/QVScanNode.h"
#include "engine/store/QVCleanupKind.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr size_t ruleCount = QVCleanupPathRules.size();
// Downloads takes the bit after the last rule, so the rule count plus one must fit in the 32 bits
// of matched_.
constexpr size_t downloadsBit = ruleCount;

constexpr size_t longestText()
{
    size_t longest = QVCleanupDownloadsPathPart.size();
    for (const QVCleanupPathRule &rule : QVCleanupPathRules)
        longest = std::max(longest, rule.text.size());
    return longest;
}
// A text that first appears when a name is added ends at the new "/". It is no longer than
// keptBytes, so it lies within the parent's tail plus the name.
constexpr size_t keptBytes = longestText();

bool isASCII(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
}

bool isValidUTF8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The Stateless decoder is run once, so hasError() tells whether all of the bytes were valid
    // UTF-8.
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

// Whether a name is one that standardizing a path leaves in place.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool holdsText(uint32_t matched, size_t bit)
{
    return (matched >> bit) & 1u;
}

} // namespace

void QVCleanupLocation::setPart(std::string_view lowercasedPart)
{
    head_.assign(lowercasedPart.substr(0, keptBytes));
    // A part shorter than keptBytes is kept whole in both head_ and tail_.
    tail_.assign(lowercasedPart.substr(lowercasedPart.size() - std::min(lowercasedPart.size(), keptBytes)));
}

QVCleanupLocation QVCleanupLocation::ofFolder(std::string_view path)
{
    QVCleanupLocation location;
    std::string part = QVLowercaseBytes(QVStandardizePath(path));
    // The "/" that follows the folder is added so that texts ending in "/" can match the folder
    // itself. A path that already ends in "/" is left as it is.
    if (part.empty() || part.back() != '/')
        part.push_back('/');
    for (size_t i = 0; i < ruleCount; ++i) {
        const QVCleanupPathRule &rule = QVCleanupPathRules[i];
        const bool holds = rule.place == QVCleanupPathRule::Place::AtStart
            ? std::string_view(part).starts_with(rule.text)
            : part.find(rule.text) != std::string::npos;
        location.matched_ |= uint32_t(holds) << i;
    }
    location.matched_ |= uint32_t(part.find(QVCleanupDownloadsPathPart) != std::string::npos) << downloadsBit;
    // Exactness is judged on the raw path. A non-UTF-8 path is lower-cased as ASCII as a whole,
    // which a name-by-name step would not reproduce.
    location.exact_ = isASCII(path) || isValidUTF8(path);
    location.setPart(part);
    return location;
}

bool QVCleanupLocation::isExactFor(std::string_view name) const
{
    return exact_ && isPlainName(name) && (isASCII(name) || isValidUTF8(name));
}

QVCleanupLocation QVCleanupLocation::inside(std::string_view name) const
{
    QVCleanupLocation location;
    location.exact_ = isExactFor(name);
    // A location that is not exact keeps no bits and no parts. Every location below it is then not
    // exact either, because isExactFor checks exact_ first.
    if (!location.exact_)
        return location;
    // A name alone is lower-cased as it is inside the path: after a "/"
    // (a leading byte order mark stays).
    std::string lowered;
    // The "/" makes the name lower-case as it would inside a path. It is removed again afterwards.
    QVLowercaseBytesInto("/" + std::string(name), lowered);
    lowered.erase(0, 1);
    lowered.push_back('/');
    // A text that ends at the new "/" may begin in the parent's part.
    const std::string tail = tail_ + lowered;
    // The head grows only while it is shorter than keptBytes; once it is full, every path below
    // starts the same way.
    const std::string head = head_.size() < keptBytes ? head_ + lowered : head_;
    location.matched_ = matched_;
    for (size_t i = 0; i < ruleCount; ++i) {
        const QVCleanupPathRule &rule = QVCleanupPathRules[i];
        const bool holds = rule.place == QVCleanupPathRule::Place::AtStart
            ? std::string_view(head).starts_with(rule.text)
            : std::string_view(tail).ends_with(rule.text);
        location.matched_ |= uint32_t(holds) << i;
    }
    location.matched_ |= uint32_t(std::string_view(tail).ends_with(QVCleanupDownloadsPathPart)) << downloadsBit;
    location.head_ = head.substr(0, keptBytes);
    location.tail_ = tail.substr(tail.size() - std::min(tail.size(), keptBytes));
    return location;
}

const char *QVCleanupLocation::kindOfItem(const QVScanNode &node, std::string_view lowercasedExtension) const
{
    const char *locationKind = nullptr;
    // The lowest set rule bit wins, which matches locationKind's first match in table order.
    for (size_t i = 0; i < ruleCount && !locationKind; ++i) {
        if (holdsText(matched_, i))
            locationKind = QVCleanupPathRules[i].kind;
    }
    return QVCleanupKindOfLocatedItem(node, locationKind, holdsText(matched_, downloadsBit), lowercasedExtension);
}
