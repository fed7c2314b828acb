#pragma once
// The path of the one local item a drag or a drop names, as the path's own
// bytes: names need not be UTF-8, so percent-encoded bytes are decoded as
// bytes. Nothing for several items or for anything that is not local.
// Whether that item is something a drop target takes is a separate
// question, since it asks the file system.

#include <optional>
#include <string>

class QMimeData;
class QUrl;

std::optional<std::string> QVDroppedLocalPath(const QMimeData *data);

// The path's own bytes of a local file URL (percent-encoded bytes decoded
// as bytes, whatever their encoding), unstandardized; empty for a URL that
// is not local.
std::string QVLocalPathOfURL(const QUrl &url);

// Whether the item at `path` is itself a folder (or a disk's root): what
// every drop target takes. A symbolic link is not followed, as a scan never
// follows one either, so a link to a folder is refused like a file.
// Blocks on a mount that does not answer: ask it off the main thread.
bool QVIsDroppableFolder(const std::string &path);
