#pragma once
// How every list shows an item's name and a path: the bytes decoded for
// display with their control characters drawn as visible symbols (a line
// feed in a name as "␊"), so that a row stays one line and a screen reader
// gets the same text as the eye.

#include <QString>

#include <string_view>

class QVScanNode;

// The node's name; for a node without one (a scan's root), the last part
// of its path; an empty text when that is empty too ("/").
QString QVShownName(const QVScanNode &node);

// A path (or any name bytes) as the lists show it.
QString QVShownPath(std::string_view path);
