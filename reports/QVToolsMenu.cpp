#include "reports/QVToolsMenu.h"

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

QByteArray signatureOf(std::string_view action)
{
    return QByteArray(action.data(), qsizetype(action.size())) + "(QObject*)";
}

bool isEnabled(const QVToolsMenuEntry &entry, const QObject *target, bool scanHasIssues)
{
    if (entry.availability != QVToolsMenuEntry::Availability::Built || !QVToolsMenu::targetHasAction(target, entry.action))
        return false;
    return entry.condition != QVToolsMenuEntry::Condition::ScanHasIssues || scanHasIssues;
}

// Where a menu of `menuSize` opens for a button at `sender` (both global) on
// a screen whose free area is `screen`: below the button at its left edge,
// or right above it when the menu fits above but not below. Left to itself
// Qt would push a menu that runs off the screen's bottom up over the button.
QPoint popUpPosition(const QRect &sender, QSize menuSize, const QRect &screen)
{
    const QPoint below(sender.left(), sender.bottom() + 1);
    const bool fitsBelow = below.y() + menuSize.height() <= screen.bottom() + 1;
    const bool fitsAbove = sender.top() - menuSize.height() >= screen.top();
    if (!fitsBelow && fitsAbove)
        return QPoint(sender.left(), sender.top() - menuSize.height());
    return below;
}

} // namespace

bool QVToolsMenu::targetHasAction(const QObject *target, std::string_view action)
{
    return target && !action.empty() && target->metaObject()->indexOfMethod(signatureOf(action).constData()) >= 0;
}

QMenu *QVToolsMenu::makeMenu(QObject *target, bool scanHasIssues, QWidget *parent, std::span<const Entry> menuEntries)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Tools"));
    QPointer<QObject> weakTarget(target);
    for (const Entry &entry : menuEntries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QString title = QString::fromUtf8(entry.title.data(), qsizetype(entry.title.size()));
        QAction *item = menu->addAction(title);
        item->setObjectName(QString::fromLatin1(entry.action.data(), qsizetype(entry.action.size())));
        item->setEnabled(isEnabled(entry, target, scanHasIssues));
        const QByteArray method(entry.action.data(), qsizetype(entry.action.size()));
        QObject::connect(item, &QAction::triggered, menu, [weakTarget, method, item] {
            if (weakTarget)
                QMetaObject::invokeMethod(weakTarget.data(), method.constData(), Qt::DirectConnection,
                                          Q_ARG(QObject *, item));
        });
    }
    return menu;
}

void QVToolsMenu::popUp(QMenu *menu, QWidget *sender, QWidget *fallback)
{
    if (sender) {
        const QRect senderRect(sender->mapToGlobal(QPoint(0, 0)), sender->size());
        const QScreen *screen = sender->screen();
        menu->popup(screen ? popUpPosition(senderRect, menu->sizeHint(), screen->availableGeometry())
                           : senderRect.bottomLeft() + QPoint(0, 1));
    } else if (fallback) {
        menu->popup(fallback->mapToGlobal(QPoint(0, 0)));
    } else {
        menu->popup(QPoint(0, 0));
    }
}
