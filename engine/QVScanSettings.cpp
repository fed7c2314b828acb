#include "engine/QVScanSettings.h"

#include "platform/QVPackage.h"
#include "platform/QVPath.h"

namespace {

bool isXcodeArchiveName(std::string_view name)
{
    const std::string extension = QVPathExtension(name);
    if (extension.size() != 9)
        return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (lower != "xcarchive"[i])
            return false;
    }
    return true;
}

} // namespace

bool QVScanSettings::leavesOutPackage(std::string_view folderName) const
{
    return skipPackages && QVIsPackageName(folderName) && !isXcodeArchiveName(folderName);
}
