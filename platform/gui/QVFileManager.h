#pragma once
// Showing items in the desktop's file manager.

#include <string>
#include <vector>

class QVFileManager {
public:
    // Asks the file manager (org.freedesktop.FileManager1 on the session
    // bus) to show the items selected in their folder; when there is no such
    // service or it fails, opens the first item's folder instead. Returns at
    // once.
    static void revealItems(const std::vector<std::string> &paths);
};
