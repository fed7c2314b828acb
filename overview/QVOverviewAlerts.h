#pragma once
// The alerts the overview shows as sheets on its window, with their texts.
// Each beeps instead when it has no host.

#include "platform/QVError.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

class QVOverviewAlerts {
public:
    // `window` unless it is missing or another sheet is up on it; nothing
    // otherwise. It does not beep: the alert given no host does, once.
    static QWidget *freeHost(QWidget *window);

    // A warning with one OK button.
    static void showWarning(QWidget *host, const QString &message, const QString &informative);
    // The item at `url` of `itemType` ("folder", "hard disk") is on the overview.
    static void showAlreadyAdded(QWidget *host, const std::string &url, const QString &itemType);
    // Rescan (0), View Saved Result (1) or Cancel.
    static void askWhetherFolderChanged(QWidget *host, std::function<void(int choice)> completion);
    static void showFullDiskAccessRequired(QWidget *host, std::function<void()> openSettings);
    static void showUnableToShowInfo(QWidget *host, const QString &failure);
    static void askToRemove(QWidget *host, const QString &name, std::function<void()> remove);
    static void showUnableToRemove(QWidget *host, const QString &name, const QVError &error);
    static void showAllDisksAdded(QWidget *host);
    static void showUnableToAddHardDisk(QWidget *host, const QVError &error);
    static void showUnableToUnlock(QWidget *host, const QVError &error);
    static void showDifferentDisk(QWidget *host, const QString &diskName);
};
