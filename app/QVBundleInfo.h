#pragma once
// Facts about this build of the program.

#include <QIcon>
#include <QString>

class QVBundleInfo {
public:
    // The user-visible version ("0.1.0"); empty when the build has none.
    static QString shortVersionString();
    // The build number; empty when the build has none.
    static QString bundleVersion();
    // The maker's website; empty when the build names none.
    static QString websiteAddress();
    // The desktop application id, also the name of the .desktop file and icon.
    static QString applicationID();
    // The application icon drawn for this program, at every size it has;
    // null when the images are missing.
    static QIcon applicationIcon();
};
