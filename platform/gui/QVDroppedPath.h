#pragma once
// The path of the one local item a drag or a drop names, as the path's own
// bytes: names need not be UTF-8, so percent-encoded bytes are decoded as
// bytes. Nothing for several items or for anything that is not local.

#include <optional>
#include <string>

class QMimeData;

std::optional<std::string> QVDroppedLocalPath(const QMimeData *data);
