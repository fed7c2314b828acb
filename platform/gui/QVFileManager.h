#pragma once
// Showing items in the desktop's file manager through its
// org.freedesktop.FileManager1 service on the session bus. Every call
// returns at once: the file manager's answer arrives later on the main
// thread.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVFileManager {
public:
    // Nothing when the file manager did what was asked, else its reason.
    using Completion = std::function<void(std::optional<QString> failure)>;

    // Asks the file manager to show the items selected in their folder;
    // when there is no such service or it fails, opens the first item's
    // folder instead. `failed`, when given, is called on the main thread
    // when neither way worked, so the caller can tell the user.
    static void revealItems(const std::vector<std::string> &paths, std::function<void()> failed = {});

    // Opens the folder at `path` in the desktop's file manager (its default
    // handler for folders). False when nothing could be started for it.
    static bool openFolder(const std::string &path);

    // Asks the file manager to open the properties window of the items.
    // `completion` (may be empty) hears the reason when it refused, or when
    // there is no file manager that can show properties: then the first
    // item's folder is opened instead where that works, and the reason
    // says so.
    static void showItemProperties(const std::vector<std::string> &paths, Completion completion);

    // Opens the Trash in the file manager ("trash:///", which shows the
    // trash of every disk); where nothing opens that, the home trash's
    // folder of items. False when nothing could be started for either.
    static bool showTrash();

    // "file://" and the path's bytes percent-encoded (all but the unreserved
    // characters and "/"), so names with quotes, spaces, line feeds or bytes
    // that are not UTF-8 reach the file manager unchanged.
    static QString fileURI(const std::string &path);
};
