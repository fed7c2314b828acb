#include "browser/QVScanBrowserViewController.h"

#include "appearance/QVColors.h"
#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

static QString rootTitle(const QVScanNodePtr &root)
{
    if (!root)
        return {};
    const std::string name = root->name();
    return QVVisibleText(QVDisplayString(name.empty() ? root->url() : name));
}

// The screen so far: the dark background with the name of the scanned
// location. The chart and the list are built on it.
static QWidget *makeBrowserView(const QString &title)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("browser"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    view->setPalette(palette);
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette textPalette = label->palette();
    textPalette.setColor(QPalette::WindowText, QVPrimaryTextColor());
    label->setPalette(textPalette);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return view;
}

QVScanBrowserViewController::QVScanBrowserViewController(QVScanNodePtr rootNode, QObject *parent)
    : QObject(parent), rootNode_(std::move(rootNode)), view_(makeBrowserView(rootTitle(rootNode_)))
{
}

QVScanBrowserViewController::~QVScanBrowserViewController()
{
    delete view_.data();
}

QWidget *QVScanBrowserViewController::view() const
{
    return view_.data();
}

// The commands below act on the chart's current folder, its history and the
// Delete Queue, which the browser does not have yet: they do nothing so far.
void QVScanBrowserViewController::navigateBack(QObject *) {}
void QVScanBrowserViewController::navigateForward(QObject *) {}
void QVScanBrowserViewController::navigateToParent(QObject *) {}
void QVScanBrowserViewController::showCurrentFolderInFinder(QObject *) {}
void QVScanBrowserViewController::openCurrentFolderInTerminal(QObject *) {}
void QVScanBrowserViewController::collectSelectedItem(QObject *) {}
void QVScanBrowserViewController::removeAllCollectedItems(QObject *) {}
