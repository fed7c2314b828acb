#pragma once
// What the cleanup rules (QVCleanupKind.h) see of a folder: which of the
// texts they look for its lower-cased path holds once "/" follows it, the
// part every path inside the folder starts with. Each text ends in "/" and a
// name holds none, so an item inside the folder matches a text exactly when
// that part does: the kinds of a folder's items follow from the folder's
// location, their names and their extensions, and a folder's location from
// its parent's and its name. Nobody reads a whole path again, however deep
// the tree (a million rows of a scan database each take their kind).

#include <cstdint>
#include <string>
#include <string_view>

class QVScanNode;

class QVCleanupLocation {
public:
    // The location of the folder at `path`, a path as a node holds it.
    static QVCleanupLocation ofFolder(std::string_view path);
    // The location of the folder named `name` inside this one.
    QVCleanupLocation inside(std::string_view name) const;

    // Whether the kind of the item named `name` inside follows from this
    // location. Not below a name that is not valid UTF-8 (the path is then
    // lower-cased as ASCII as a whole), nor for a name that holds a "/" or
    // that standardizing the path would change: there
    // QVCleanupKindForItem() takes the whole path.
    bool isExactFor(std::string_view name) const;
    // The kind of `node`, an item directly inside this folder whose path is
    // the folder's plus its name, or null for none; `lowercasedExtension` is
    // that of its name. Only where isExactFor() its name.
    const char *kindOfItem(const QVScanNode &node, std::string_view lowercasedExtension) const;

private:
    // Keeps the part's first and last bytes, as many as the longest text.
    void setPart(std::string_view lowercasedPart);

    uint32_t matched_ = 0; // bit i: text i (the rules in order, then downloads)
    std::string head_;
    std::string tail_;
    bool exact_ = true;
};
