#pragma once
// Names and path rules the program recognises on a disk, kept in one place
// so every reader of them (the walk, the scan database, its migrations, the
// views) applies the same list.

#include <array>
#include <string_view>

// Extensions of package folders (bundles), in lower case; compared without
// regard to ASCII case.
inline constexpr std::array<std::string_view, 17> QVPackageExtensions = {
    "app", "appex", "bundle", "framework", "plugin", "kext", "xpc", "prefpane", "qlgenerator",
    "mdimporter", "xcarchive", "xcodeproj", "xcworkspace", "playground", "docset", "rtfd",
    "photoslibrary",
};

// Files a desktop's file manager leaves in folders for its own use, in
// lower case; compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 1> QVDesktopMetadataFileNames = {".ds_store"};

// Folders kept visible at a volume root: never grouped with small items.
// Compared exactly.
inline constexpr std::array<std::string_view, 13> QVVolumeRootVisibleNames = {
    "Users", "System", "Applications", "private", "Library",
    "home", "usr", "var", "opt", "root", "etc", "boot", "srv",
};

// System folders from which nothing is ever moved to the Trash or
// recommended for cleanup: neither the folder nor anything below it. The
// user's home folder and every folder above it are protected too, and
// before a move the home folder of every account; they depend on the
// system's users, so the checks add them.
inline constexpr std::array<std::string_view, 19> QVProtectedSystemFolders = {
    "/System", "/Library", "/Applications", "/usr", "/bin", "/sbin", "/private",
    "/etc", "/boot", "/dev", "/proc", "/sys", "/run", "/lib", "/lib32", "/lib64", "/libx32",
    "/var/lib", "/snap",
};

// System folders that are never moved to the Trash themselves, though
// what they hold may be (temporary files, logs, caches, what an
// administrator put there). Compared exactly.
inline constexpr std::array<std::string_view, 7> QVProtectedFoldersThemselves = {
    "/root", "/opt", "/srv", "/tmp", "/var/tmp", "/var/log", "/var/cache",
};

// Where an item lies that makes it a cleanup candidate of a kind. The rules
// test a standardized path in lower case and hold for folders too; the
// first rule that matches decides. Each text ends in "/", so a folder such
// as ".../Library/Caches" is not itself a cache: only what lies inside it is.
struct QVCleanupPathRule {
    enum class Place {
        Anywhere, // the path contains the text
        AtStart,  // the path starts with it
    };
    const char *kind;
    Place place;
    std::string_view text;
};

inline constexpr std::array<QVCleanupPathRule, 13> QVCleanupPathRules = {{
    {"mobile_backup", QVCleanupPathRule::Place::Anywhere, "/library/application support/mobilesync/backup/"},
    {"xcode_archive", QVCleanupPathRule::Place::Anywhere, "/library/developer/xcode/archives/"},
    {"derived_data", QVCleanupPathRule::Place::Anywhere, "/library/developer/xcode/deriveddata/"},
    {"device_support", QVCleanupPathRule::Place::Anywhere, "/library/developer/xcode/ios devicesupport/"},
    {"cache", QVCleanupPathRule::Place::Anywhere, "/library/caches/"},
    {"cache", QVCleanupPathRule::Place::Anywhere, "/.cache/"},
    {"cache", QVCleanupPathRule::Place::AtStart, "/var/cache/"},
    {"log", QVCleanupPathRule::Place::Anywhere, "/library/logs/"},
    {"log", QVCleanupPathRule::Place::AtStart, "/var/log/"},
    // Anywhere: a macOS disk or backup mounted on Linux holds its
    // temporary folders below the mount point.
    {"temporary", QVCleanupPathRule::Place::Anywhere, "/private/tmp/"},
    {"temporary", QVCleanupPathRule::Place::Anywhere, "/private/var/tmp/"},
    {"temporary", QVCleanupPathRule::Place::AtStart, "/tmp/"},
    {"temporary", QVCleanupPathRule::Place::AtStart, "/var/tmp/"},
}};

// Files (not folders) that no location rule claimed: archives by their
// lower-cased extension, then downloads by a part of their lower-cased path.
inline constexpr std::array<std::string_view, 9> QVCleanupArchiveExtensions = {
    "dmg", "pkg", "zip", "rar", "7z", "iso", "tar", "gz", "xz",
};
inline constexpr const char *QVCleanupArchiveKind = "archive";
inline constexpr std::string_view QVCleanupDownloadsPathPart = "/downloads/";
inline constexpr const char *QVCleanupDownloadKind = "download";
// The kind of a desktop metadata file.
inline constexpr const char *QVCleanupDesktopMetadataKind = "ds_store";

// Whether `name` is one of the desktop metadata file names.
bool QVIsDesktopMetadataFileName(std::string_view name);

// Whether the standardized `path` is one of the protected system folders or
// lies below one ("/usr/x" does, "/usrx" does not).
bool QVIsInProtectedSystemFolder(std::string_view path);
// Whether a protected system folder, or one of the folders protected
// themselves, lies below the standardized `path` ("/var" holds "/var/lib"
// and "/var/log"): moving it would move that folder too.
bool QVHoldsProtectedSystemFolder(std::string_view path);
// Whether the standardized `path` is one of the folders protected
// themselves ("/var/log" is, "/var/log/syslog" is not).
bool QVIsProtectedFolderItself(std::string_view path);

// Whether the standardized `path` is the user's home folder (standardized)
// or a folder above it, "/" included. Items below home are not.
bool QVIsHomeFolderOrAboveIt(std::string_view path);

// Whether `name` is kept visible at a volume root.
bool QVIsVolumeRootVisibleName(std::string_view name);
