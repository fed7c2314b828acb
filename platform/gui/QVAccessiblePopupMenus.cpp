/*
 * Replaces the application's accessible node with one that adds pop-up menus as children. On each
 * call the node gathers visible top-level menus that no menu or menu bar holds, and numbers them
 * after the application's own children. Because the list is rebuilt every time, child indices
 * follow whatever pop-ups are open at that moment.
 */
#include "platform/gui/QVAccessiblePopupMenus.h"

#include <QAccessibleApplication>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// A menu of a menu bar or a submenu: reached through the item that opens it.
bool isHeldByAMenu(const QMenu &menu)
{
    // A menu with no opening action belongs to no bar or menu.
    const QAction *opener = menu.menuAction();
    if (!opener)
        return false;
    for (const QObject *holder : opener->associatedObjects())
        if (qobject_cast<const QMenu *>(holder) || qobject_cast<const QMenuBar *>(holder))
            return true;
    return false;
}

QList<QMenu *> openPopUpMenus()
{
    QList<QMenu *> menus;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(window);
        // Only visible top-level menus count, so closed pop-ups vanish from the tree.
        if (menu && menu->isVisible() && !isHeldByAMenu(*menu))
            menus.append(menu);
    }
    return menus;
}

class ApplicationWithPopUps : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(openPopUpMenus().size());
    }

    QAccessibleInterface *child(int index) const override
    {
        // With 2 windows, index 1 is a window and index 3 is the second open pop-up menu.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu *> menus = openPopUpMenus();
        index -= windows;
        // An index past the open menus, for example after one closed, yields nullptr.
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int window = QAccessibleApplication::indexOfChild(child);
        // A window index or a null child is returned unchanged.
        if (window >= 0 || !child)
            return window;
        const int menu = int(openPopUpMenus().indexOf(qobject_cast<QMenu *>(child->object())));
        // Anything that is neither a window nor an open pop-up answers -1.
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + menu;
    }
};

QAccessibleInterface *applicationFactory(const QString &className, QObject *object)
{
    // Only the application object gets this node, and every other object falls through to Qt's
    // other factories.
    if (object && object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationWithPopUps;
    return nullptr;
}

} // namespace

void QVInstallAccessiblePopupMenus()
{
    QAccessible::installFactory(applicationFactory);
}
