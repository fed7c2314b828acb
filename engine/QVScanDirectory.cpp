/*
 * Finds the scan databases directly in a folder: it lists the folder's entries, drops names
 * starting with a dot, keeps those whose extension is "sqlite" in any ASCII case, and joins each
 * kept name to the folder's path, in listing order.
 */
#include "engine/QVScanDirectory.h"

#include "platform/QVPath.h"

#include <dirent.h>

#include <memory>
#include <string_view>

namespace {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; every other byte, including those of multi-byte UTF-8 names,
        // must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool hasExtension(std::string_view name, std::string_view extension)
{
    return QVHasPathExtension(name) && equalsIgnoringASCIICase(QVPathExtension(name), extension);
}

// Names of the entries that are not hidden, in listing order.
std::vector<std::string> visibleEntryNames(const std::string &directory)
{
    std::vector<std::string> names;
    // The deleter closes the listing on every return; a folder that cannot be opened yields no
    // names.
    std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing.get())) {
        // A leading dot also drops "." and "..".
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    return names;
}

} // namespace

std::vector<std::string> QVScanDatabaseURLsInDirectory(const std::string &directoryURL)
{
    std::vector<std::string> databases;
    for (const std::string &name : visibleEntryNames(directoryURL))
        if (hasExtension(name, "sqlite"))
            databases.push_back(QVAppendPathComponent(directoryURL, name));
    return databases;
}
