/*
 * Turns /proc/self/mountinfo text into entries, one per line that parses, and answers questions
 * about them. It can pick the listed disks, one per device, find a mount by id, or find the
 * deepest mount point of a device that holds a path. Field paths are decoded from their octal
 * escapes.
 */
#include "platform/QVMountTable.h"

#include "platform/QVPath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace {

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

template <class Number>
bool parseNumber(std::string_view text, Number &value)
{
    // Succeeds only when the whole text is a number in range; "12a" or "" fails.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        // Runs of spaces yield no empty fields.
        size_t space = line.find(' ', start);
        if (space == std::string_view::npos)
            space = line.size();
        if (space > start)
            fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return fields;
}

bool parseLine(std::string_view line, QVMountEntry &entry)
{
    const std::vector<std::string_view> fields = splitFields(line);
    // Six fixed fields, optional fields, "-", then type, source, options.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    if (fields.size() < 6 || separator + 3 > fields.size())
        return false;
    const std::string_view device = fields[2];
    // The device field is "major:minor", for example "8:1" gives 8 and 1.
    const size_t colon = device.find(':');
    if (colon == std::string_view::npos || !parseNumber(fields[0], entry.mountId)
        || !parseNumber(fields[1], entry.parentId)
        || !parseNumber(device.substr(0, colon), entry.deviceMajor)
        || !parseNumber(device.substr(colon + 1), entry.deviceMinor))
        return false;
    entry.root = QVDecodeMountField(fields[3]);
    entry.mountPoint = QVDecodeMountField(fields[4]);
    entry.mountOptions = QVDecodeMountField(fields[5]);
    entry.fileSystemType = QVDecodeMountField(fields[separator + 1]);
    entry.source = QVDecodeMountField(fields[separator + 2]);
    // The super options may be absent when only the type and source follow "-"; they are empty
    // then.
    entry.superOptions = separator + 3 < fields.size() ? QVDecodeMountField(fields[separator + 3]) : std::string();
    return true;
}

// File systems that hold no user's files, or show another's (overlay,
// squashfs images of packages, desktop portals).
constexpr std::array<std::string_view, 27> pseudoFileSystemTypes{
    "proc",        "sysfs",     "devtmpfs",   "devpts",      "tmpfs",       "ramfs",   "cgroup",
    "cgroup2",     "pstore",    "securityfs", "debugfs",     "tracefs",     "configfs", "bpf",
    "mqueue",      "hugetlbfs", "fusectl",    "autofs",      "binfmt_misc", "efivarfs", "rpc_pipefs",
    "nsfs",        "overlay",   "squashfs",   "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse",
};

constexpr std::array<std::string_view, 6> systemMountFolders{"/proc", "/sys", "/dev", "/run", "/snap", "/boot"};

bool hasOption(std::string_view options, std::string_view option)
{
    size_t start = 0;
    // `<=` lets the last piece after a final comma be compared too. For example, "rw,x-gvfs-hide"
    // splits at the comma at index 2 into "rw" and then "x-gvfs-hide".
    while (start <= options.size()) {
        size_t comma = options.find(',', start);
        if (comma == std::string_view::npos)
            comma = options.size();
        if (options.substr(start, comma - start) == option)
            return true;
        start = comma + 1;
    }
    return false;
}

bool isUnderSystemFolder(std::string_view mountPoint)
{
    // /run/media holds removable media, so it is let through before the /run exclusion can match
    // it.
    if (QVPathIsEqualOrBelow(mountPoint, "/run/media"))
        return false;
    return std::any_of(systemMountFolders.begin(), systemMountFolders.end(),
                       [&](std::string_view folder) { return QVPathIsEqualOrBelow(mountPoint, folder); });
}

} // namespace

bool QVMountTable::isDisk(const QVMountEntry &entry)
{
    // A root other than "/" mounts only a folder of its file system, as a bind mount does.
    if (entry.root != "/" || isUnderSystemFolder(entry.mountPoint))
        return false;
    if (std::find(pseudoFileSystemTypes.begin(), pseudoFileSystemTypes.end(), entry.fileSystemType)
        != pseudoFileSystemTypes.end())
        return false;
    return !hasOption(entry.mountOptions, "x-gvfs-hide") && !hasOption(entry.superOptions, "x-gvfs-hide");
}

std::vector<QVMountEntry> QVMountTable::disks() const
{
    std::vector<QVMountEntry> disks;
    // Keeps the first disk of each major:minor pair; later mounts of the same device are dropped.
    std::set<std::pair<uint32_t, uint32_t>> devices;
    for (const QVMountEntry &entry : entries_) {
        if (isDisk(entry) && devices.insert({entry.deviceMajor, entry.deviceMinor}).second)
            disks.push_back(entry);
    }
    // Moves the "/" mount to the front while the others keep their table order.
    std::stable_partition(disks.begin(), disks.end(), [](const QVMountEntry &disk) { return disk.mountPoint == "/"; });
    return disks;
}

std::string QVDecodeMountField(std::string_view field)
{
    std::string decoded;
    decoded.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only before three octal digits; a lone backslash or
        // "\09" is copied as it stands.
        const bool escape = field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1])
            && isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3]);
        if (!escape) {
            decoded.push_back(field[i]);
            continue;
        }
        // For example, "\040" gives (0<<6)|(4<<3)|0 = 32, a space, and "\134" gives 64+24+4 = 92,
        // a backslash.
        decoded.push_back(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
        i += 3;
    }
    return decoded;
}

QVMountTable QVMountTable::parse(std::string_view text)
{
    QVMountTable table;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed still parses; empty lines fail parseLine() and are
        // skipped.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        QVMountEntry entry;
        if (parseLine(text.substr(start, end - start), entry))
            table.entries_.push_back(std::move(entry));
        start = end + 1;
    }
    return table;
}

QVMountTable QVMountTable::read()
{
    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    // Reads the whole file before parsing, so the table reflects a single read.
    text << file.rdbuf();
    return parse(text.str());
}

const QVMountEntry *QVMountTable::findByMountId(uint64_t mountId) const
{
    // Returns the first entry with that id, or null when none has it.
    for (const QVMountEntry &entry : entries_)
        if (entry.mountId == mountId)
            return &entry;
    return nullptr;
}

const QVMountEntry *QVMountTable::findByDevice(uint32_t major, uint32_t minor, std::string_view path) const
{
    const QVMountEntry *best = nullptr;
    for (const QVMountEntry &entry : entries_) {
        if (entry.deviceMajor != major || entry.deviceMinor != minor)
            continue;
        // Only mount points that are the path itself or one of its ancestors qualify.
        if (!QVPathIsEqualOrBelow(path, entry.mountPoint))
            continue;
        // Deeper mount points win; among equal ones the later mount does.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best;
}

bool QVMountTable::isExternalMountPoint(const std::string &mountPoint)
{
    // True for mount points at or below /media or /run/media.
    return QVPathIsEqualOrBelow(mountPoint, "/media") || QVPathIsEqualOrBelow(mountPoint, "/run/media");
}
