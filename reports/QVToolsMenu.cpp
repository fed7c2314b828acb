/*
 * Builds the Tools menu from a table of entries, each separator becoming a menu separator and each
 * other entry an action named after its action string. An action is enabled only when its entry is
 * built, the target's meta-object has a method `action(QObject*)`, and its condition holds.
 * Triggering an item calls that method on the target directly, passing the item, unless the target
 * has been destroyed since.
 */
#include "reports/QVToolsMenu.h"

#include "platform/gui/QVMenuPlacement.h"

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {

QByteArray signatureOf(std::string_view action)
{
    // For "findBigFiles" this gives "findBigFiles(QObject*)", the signature `indexOfMethod` looks
    // up; a method with any other parameter type is not found.
    return QByteArray(action.data(), qsizetype(action.size())) + "(QObject*)";
}

bool isEnabled(const QVToolsMenuEntry &entry, const QObject *target, bool scanHasIssues)
{
    if (entry.availability != QVToolsMenuEntry::Availability::Built || !QVToolsMenu::targetHasAction(target, entry.action))
        return false;
    return entry.condition != QVToolsMenuEntry::Condition::ScanHasIssues || scanHasIssues;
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
    // Held weakly, so an item triggered after the target is destroyed does nothing rather than
    // calling into a deleted object.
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
        // The menu is the connection's context, so the connection ends when the menu deletes
        // itself on close.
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
        QVPopUpMenuBelow(menu, sender);
    } else if (fallback) {
        menu->popup(fallback->mapToGlobal(QPoint(0, 0)));
    } else {
        menu->popup(QPoint(0, 0));
    }
}
