#include "platform/QVPackage.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 17> packageExtensions = {
    "app", "appex", "bundle", "framework", "plugin", "kext", "xpc", "prefpane", "qlgenerator",
    "mdimporter", "xcarchive", "xcodeproj", "xcworkspace", "playground", "docset", "rtfd",
    "photoslibrary",
};

char lowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringASCIICase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (lowerASCII(text[i]) != lower[i])
            return false;
    return true;
}

} // namespace

bool QVIsPackageName(std::string_view nameOrPath)
{
    const size_t slash = nameOrPath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? nameOrPath : nameOrPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    for (std::string_view candidate : packageExtensions)
        if (equalIgnoringASCIICase(extension, candidate))
            return true;
    return false;
}
