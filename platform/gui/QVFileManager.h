#pragma once
// Showing items in the desktop's file manager.

#include <functional>
#include <string>
#include <vector>

class QVFileManager {
public:
    // Asks the file manager (org.freedesktop.FileManager1 on the session
    // bus) to show the items selected in their folder; when there is no such
    // service or it fails, opens the first item's folder instead. Returns at
    // once. `failed`, when given, is called on the main thread when neither
    // way worked, so the caller can tell the user.
    static void revealItems(const std::vector<std::string> &paths, std::function<void()> failed = {});
};
