#pragma once
// The user's configuration and data folders by the XDG rules, read from the
// environment at each call so that tests can point them elsewhere.

#include <QString>

#include <string>
#include <vector>

// The home folder's path bytes: $HOME when absolute, else the user's entry
// in the password database, else "/".
std::string QVHomePath();
// The same, for showing and for building other folder names.
QString QVHomeDirectory();
// The home folder of every account in the password database, as recorded
// there (absolute paths only, each once). Reads the database at each call,
// which may reach a directory service: call it off the main thread.
std::vector<std::string> QVAccountHomePaths();
// $XDG_CONFIG_HOME, else ~/.config.
QString QVConfigDirectory();
// $XDG_DATA_HOME, else ~/.local/share.
QString QVDataDirectory();
// $XDG_DATA_HOME/Quorvane, created on first use. Empty when it cannot be created.
QString QVApplicationDataDirectory();
// The retained scans: "History" in the application data folder. Not created here.
QString QVScanHistoryDirectory();
