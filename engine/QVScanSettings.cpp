/*
 * A package folder is kept closed only when skipPackages is on and its extension is not
 * "xcarchive", compared ignoring ASCII case.
 */
#include "engine/QVScanSettings.h"

#include "platform/QVASCIICase.h"
#include "platform/QVPackage.h"
#include "platform/QVPath.h"

namespace {

bool isXcodeArchiveName(std::string_view name)
{
    return QVEqualIgnoringASCIICase(QVPathExtension(name), "xcarchive");
}

} // namespace

bool QVScanSettings::leavesOutPackage(std::string_view folderName) const
{
    return skipPackages && QVIsPackageName(folderName) && !isXcodeArchiveName(folderName);
}
