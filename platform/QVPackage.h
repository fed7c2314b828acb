#pragma once
// Package folders (bundles): folders the desktop shows as one document or
// application. On Linux they are recognised by their extension alone,
// compared without regard to case, against QVPackageExtensions
// (platform/QVWellKnownNames.h).

#include <string_view>

// Whether a folder with this name (or path) is a package.
bool QVIsPackageName(std::string_view nameOrPath);
