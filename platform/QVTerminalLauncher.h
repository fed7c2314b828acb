#pragma once
// Opens a terminal in a folder: the desktop's x-terminal-emulator, else the
// program named by $TERMINAL, started with the folder as its working
// directory and no arguments (no shell command line is ever built, so no
// name can be read as a command). The folder is entered by its bytes: any
// Linux name works. The terminal is detached: it outlives the program.

#include "platform/QVError.h"

#include <functional>
#include <optional>
#include <string>

class QVTerminalLauncher {
public:
    // The program that would be started, as an absolute path: the first
    // executable x-terminal-emulator on $PATH, else $TERMINAL (searched on
    // $PATH when it has no "/"). Nothing when neither exists.
    static std::optional<std::string> terminalProgram();

    // Starts the terminal in `folder`, on the calling thread, which waits
    // until the terminal has entered the folder (for ever on a dead mount).
    // False, with `error` filled when given, when there is no terminal (the
    // text names what was looked for) or it could not be started (the folder
    // cannot be entered, the program cannot run).
    static bool openFolder(const std::string &folder, QVError *error);

    // The same on the probe pool: `completion` runs on the main thread with
    // nothing once the terminal runs, else why not; a folder that keeps the
    // terminal from entering it beyond `timeoutMs` counts as not answering.
    using Completion = std::function<void(std::optional<QVError> failure)>;
    static constexpr int defaultTimeoutMilliseconds = 5000;
    static void openFolderInBackground(const std::string &folder, Completion completion,
                                       int timeoutMs = defaultTimeoutMilliseconds);
};
