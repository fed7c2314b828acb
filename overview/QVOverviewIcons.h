#pragma once
// The pictures the overview shows for disks and folders: the desktop
// theme's icons, borrowed from GNOME's theme on a bare X session, else Qt's
// own small standard pictures; drawn at the 34-point row size.

#include <QFileIconProvider>
#include <QIcon>
#include <QPixmap>

QIcon QVThemedIcon(const QString &name, QFileIconProvider::IconType standard);
// The 34-point pictures, made once.
const QPixmap &QVDiskPicture();
const QPixmap &QVFolderPicture();
