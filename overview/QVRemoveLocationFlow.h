#pragma once
// Remove, from a row's menu: after the user confirms, the location's scan
// stops, every saved scan of it is deleted (by the owner's handler), and
// only then does it leave the overview. While that runs the location
// counts as being removed: what its scan still hands in is dropped, so no
// new saved scan of it can appear. A deletion that fails leaves the row,
// its lists and its result as they were, and says so.

#include "platform/QVError.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>

class QVRemoveLocationFlow : public QObject {
    Q_OBJECT
public:
    using RemoveScansCompletion = std::function<void(std::optional<QVError> error)>;
    struct Hooks {
        std::function<QWidget *()> window;
        // Deletes every saved scan of the location at `path` and calls the
        // completion on the main thread.
        std::function<void(const std::string &path, RemoveScansCompletion completion)> removeScans;
        std::function<void(const std::string &path)> stopScan;
        // The location's saved scans are gone: it leaves the overview.
        std::function<void(const std::string &path, bool disk)> removed;
    };

    explicit QVRemoveLocationFlow(Hooks hooks, QObject *parent = nullptr);

    // Asks whether to remove the location at `path`, shown as `name`.
    void ask(const std::string &path, bool disk, const QString &name);
    bool isRemoving(const std::string &path) const { return removing_.count(path) != 0; }

private:
    void remove(const std::string &path, bool disk, const QString &name);

    Hooks hooks_;
    std::set<std::string> removing_;
};
