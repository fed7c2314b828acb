/*
 * Returns the build facts from macros fixed at compile time, and assembles the application icon
 * from Qt resource images, adding only the sizes from 16 to 512 pixels whose file exists.
 */
#include "app/QVBundleInfo.h"

#include <QFile>

QString QVBundleInfo::shortVersionString()
{
    return QStringLiteral(QV_SHORT_VERSION);
}

QString QVBundleInfo::bundleVersion()
{
    return QStringLiteral(QV_BUILD_NUMBER);
}

QString QVBundleInfo::websiteAddress()
{
    return QStringLiteral(QV_WEBSITE_URL);
}

QString QVBundleInfo::applicationID()
{
    return QStringLiteral(QV_APPLICATION_ID);
}

QIcon QVBundleInfo::applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = QStringLiteral(":/resources/AppIcon-%1.png").arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}
