/*
 * Resolves the home, XDG config and data folders from the environment at each call, falling back
 * to the password database and to fixed subfolders of home. Only QVApplicationDataDirectory
 * creates its folder; the history path is just derived. The account walk holds a function-local
 * mutex because setpwent, getpwent and endpwent share state across the process.
 */
#include "platform/QVStandardPaths.h"

#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

static QString environmentFolder(const char *name)
{
    const char *value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value && value[0] == '/')
        return QString::fromLocal8Bit(value);
    return {};
}

std::string QVHomePath()
{
    const char *home = std::getenv("HOME");
    // The XDG rules ignore relative values.
    if (home && home[0] == '/')
        return home;
    // Reached when HOME is unset, empty or relative; the password entry of the real user ID
    // decides.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::vector<std::string> QVAccountHomePaths()
{
    // The database is walked through state the C library keeps for the
    // whole process: one walk at a time.
    static std::mutex walking;
    std::lock_guard guard(walking);
    std::vector<std::string> homes;
    ::setpwent();
    while (const passwd *entry = ::getpwent()) {
        // A home shared by several entries is kept once, in the order first met.
        if (entry->pw_dir && entry->pw_dir[0] == '/'
            && std::find(homes.begin(), homes.end(), entry->pw_dir) == homes.end())
            homes.emplace_back(entry->pw_dir);
    }
    ::endpwent();
    return homes;
}

QString QVHomeDirectory()
{
    return QString::fromLocal8Bit(QVHomePath().c_str());
}

QString QVConfigDirectory()
{
    const QString value = environmentFolder("XDG_CONFIG_HOME");
    return value.isEmpty() ? QVHomeDirectory() + QStringLiteral("/.config") : value;
}

QString QVDataDirectory()
{
    const QString value = environmentFolder("XDG_DATA_HOME");
    return value.isEmpty() ? QVHomeDirectory() + QStringLiteral("/.local/share") : value;
}

static QString applicationDataPath()
{
    return QVDataDirectory() + QStringLiteral("/Quorvane");
}

QString QVApplicationDataDirectory()
{
    const QString path = applicationDataPath();
    // A non-zero result means the folders could not be made, so callers get an empty string rather
    // than a path that may not exist.
    if (QVCreateDirectories(QVPathFromUserText(path), 0777) != 0)
        return {};
    return path;
}

QString QVScanHistoryDirectory()
{
    return applicationDataPath() + QStringLiteral("/History");
}
