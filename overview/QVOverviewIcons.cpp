#include "overview/QVOverviewIcons.h"

#include <algorithm>

namespace {

// The 34-point picture of an icon. Themes that only have small pictures of
// it still fill the place.
QPixmap iconPicture(const QIcon &icon)
{
    QPixmap picture = icon.pixmap(34, 34);
    if (!picture.isNull() && picture.width() < 34)
        picture = picture.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

} // namespace

QIcon QVThemedIcon(const QString &name, QFileIconProvider::IconType standard)
{
    QIcon icon = QIcon::fromTheme(name);
    const QList<QSize> sizes = icon.availableSizes();
    const bool small = !sizes.isEmpty() && std::all_of(sizes.begin(), sizes.end(), [](QSize s) { return s.width() < 34; });
    if ((icon.isNull() || small) && QIcon::fallbackThemeName() != QLatin1String("Adwaita")) {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        icon = QIcon::fromTheme(name);
    }
    return icon.isNull() ? QFileIconProvider().icon(standard) : icon;
}

// Kept to the end: every row shows the same picture.
const QPixmap &QVDiskPicture()
{
    static const QPixmap *picture
        = new QPixmap(iconPicture(QVThemedIcon(QStringLiteral("drive-harddisk"), QFileIconProvider::Drive)));
    return *picture;
}

const QPixmap &QVFolderPicture()
{
    static const QPixmap *picture
        = new QPixmap(iconPicture(QVThemedIcon(QStringLiteral("folder"), QFileIconProvider::Folder)));
    return *picture;
}
