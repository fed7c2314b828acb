#pragma once
// What kind of content a file holds, as the desktop's shared MIME database
// tells it (by the name's extension, else by the first bytes): whether a
// preview can show it, which it can for documents, pictures, sound,
// films, text and archives, and not for programs, libraries or data of
// unknown kind.

#include <optional>
#include <string>

// Whether the item at `path` is a regular file (not followed through a
// symbolic link) of a known type that is content or an archive.
bool QVFileIsPreviewable(const std::string &path);

// Whether the regular file at `path` (not followed through a symbolic link)
// begins as an MPEG transport stream does, a sync byte every 188 bytes (or
// every 192, after a 4-byte time stamp), by the shared MIME database's
// magic; none when it cannot be read. Reads its first kilobyte without
// waiting on a device or a pipe.
std::optional<bool> QVFileHoldsTransportStream(const std::string &path);
