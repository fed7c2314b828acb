#pragma once
// What a folder row shows, worked out from the folder's facts: its name,
// status line, size, star and main button. The row view only displays it.

#include "engine/QVScanNode.h"

#include <QColor>
#include <QString>

#include <string>

struct QVFolderRowState {
    struct Status {
        QString text;
        QColor color;
    };
    // What is known of the folder.
    struct Facts {
        std::string path;
        QVScanNodePtr root;
        bool scanning = false;
        bool checking = false;
        bool stale = false;
        bool userChecking = false;
        bool starred = false;
    };

    // The status line: scanning, then a check, then a result that may be
    // out of date (changed or undated), in that order of precedence.
    static Status statusFor(bool scanning, bool checking, bool stale, bool undated);
    static QString titleFor(bool scanning, bool userChecking, bool hasResult);
    static QVFolderRowState make(const Facts &facts);

    std::string path;
    // The result the row's buttons carry.
    QVScanNodePtr root;
    QString name;
    Status status;
    QString sizeText;
    QString title;
    bool buttonEnabled = true;
    bool starred = false;
    bool scanning = false;
};
