#include "overview/QVOverviewViewController.h"

#include "appearance/QVColors.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// The screen so far: the dark background with the program's name. The disk
// and folder rows are built on it.
static QWidget *makeOverviewView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("overview"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    view->setPalette(palette);
    auto *title = new QLabel(QStringLiteral("Quorvane"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    QPalette textPalette = title->palette();
    textPalette.setColor(QPalette::WindowText, QVSecondaryTextColor());
    title->setPalette(textPalette);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(title, 0, Qt::AlignCenter);
    return view;
}

QVOverviewViewController::QVOverviewViewController(QObject *parent)
    : QObject(parent), view_(makeOverviewView())
{
}

QVOverviewViewController::~QVOverviewViewController()
{
    delete view_.data();
}

QWidget *QVOverviewViewController::view() const
{
    return view_.data();
}

void QVOverviewViewController::setCachedRoot(QVScanNodePtr root)
{
    cachedRoot_ = std::move(root);
}

void QVOverviewViewController::restoreCachedScanRoots(QVScanNodeList roots)
{
    restoredScanRoots_ = std::move(roots);
}

void QVOverviewViewController::forgetCachedScanRoot(QVScanNodePtr root)
{
    std::erase(restoredScanRoots_, root);
}

void QVOverviewViewController::scanFolder(QObject *)
{
    // Adding folders arrives with the folder lists of the overview.
}

void QVOverviewViewController::scanDroppedURL(const std::string &)
{
    // Dropped folders are added once the overview lists folders.
}

void QVOverviewViewController::refreshAccessState()
{
    // No disk rows yet, so there is no access state to show.
}
