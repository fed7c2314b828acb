/*
 * Gives a file's SHA-256 as lower-case hexadecimal, or nothing when it is not a regular file or
 * cannot be hashed.
 */
#include "cleanup/QVFileDigest.h"

#include "engine/QVFileHasher.h"

std::optional<std::string> QVSHA256HexForFileURL(const std::string &path)
{
    const std::optional<QVFileState> state = QVFileHasher::stateAtPath(path);
    if (!state || !state->regular)
        return std::nullopt;
    const std::optional<QVFileHasher::Digest> digest = QVFileHasher::hashContents(path, *state);
    if (!digest)
        return std::nullopt;
    // Each byte becomes two digits, high nibble first, so the byte 0x3f reads "3f".
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest->size() * 2);
    for (const unsigned char byte : *digest) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0x0f]);
    }
    return text;
}
