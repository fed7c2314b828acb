#pragma once
// The menu every row's actions button opens: Rescan, the star of a folder,
// Show in File Manager, Get Info, Forget Scan Result and Remove, each
// enabled by the row's state as it was when the menu was made.

#include <QObject>

#include <functional>
#include <string>

class QMenu;

class QVOverviewRowMenu {
public:
    enum class Action { Rescan, ToggleFavorite, ShowInFileManager, GetInfo, Forget, Remove };
    // The row's state.
    struct State {
        std::string path;
        bool isDisk = false;
        bool scanning = false;
        bool starred = false;
        bool hasResult = false;
    };

    // A new menu (the caller owns it) whose items call `chosen` while
    // `context` lives.
    static QMenu *make(const State &state, QObject *context, std::function<void(Action)> chosen);
};
