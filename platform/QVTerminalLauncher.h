#pragma once
// Opens a terminal in a folder: the desktop's x-terminal-emulator, else the
// program named by $TERMINAL, started with the folder as its working
// directory and no arguments (no shell command line is ever built, so no
// name can be read as a command). The folder is entered by its bytes: any
// Linux name works. The terminal is detached: it outlives the program.

#include "platform/QVError.h"

#include <optional>
#include <string>

class QVTerminalLauncher {
public:
    // The program that would be started, as an absolute path: the first
    // executable x-terminal-emulator on $PATH, else $TERMINAL (searched on
    // $PATH when it has no "/"). Nothing when neither exists.
    static std::optional<std::string> terminalProgram();

    // Starts the terminal in `folder`. False, with `error` filled when given,
    // when there is no terminal or it could not be started (the folder
    // cannot be entered, the program cannot run).
    static bool openFolder(const std::string &folder, QVError *error);
};
