/*
 * Checks whether the extension of a name's last component matches any package extension, compared
 * without regard to ASCII case.
 */
#include "platform/QVPackage.h"

#include "platform/QVASCIICase.h"
#include "platform/QVWellKnownNames.h"

bool QVIsPackageName(std::string_view nameOrPath)
{
    const size_t slash = nameOrPath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? nameOrPath : nameOrPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // No dot, or only a leading one as in ".app", means no extension and so no package.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    for (std::string_view candidate : QVPackageExtensions)
        if (QVEqualIgnoringASCIICase(extension, candidate))
            return true;
    return false;
}
