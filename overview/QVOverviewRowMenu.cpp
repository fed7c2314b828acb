/*
 * Builds a row's action menu from a snapshot of its state and routes every chosen item to one
 * callback with its Action. Each item's trigger is connected with `context` as receiver, so
 * choices stop reaching `chosen` once `context` is destroyed.
 */
#include "overview/QVOverviewRowMenu.h"

#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

#include <QMenu>

QMenu *QVOverviewRowMenu::make(const State &state, QObject *context, std::function<void(Action)> chosen)
{
    auto *menu = new QMenu;
    menu->setAccessibleName(QStringLiteral("Row actions"));
    auto add = [&](const QString &title, Action action) {
        QAction *item = menu->addAction(title);
        QObject::connect(item, &QAction::triggered, context, [chosen, action] { chosen(action); });
        return item;
    };
    // Rescan is disabled while the row is scanning.
    add(QStringLiteral("Rescan"), Action::Rescan)->setEnabled(!state.scanning);
    menu->addSeparator();
    // Only folders get the star item; a disk row has none.
    if (!state.isDisk) {
        const std::string last = QVLastPathComponent(state.path);
        // A path with an empty last component is shown whole as the name.
        const QString name = QVDisplayString(last.empty() ? state.path : last);
        const QString verb = state.starred ? QStringLiteral("Unstar") : QStringLiteral("Star");
        // The folder's name is text: an "&" in it shows, it is no mnemonic.
        add(QStringLiteral("%1 \u201C%2\u201D").arg(verb, QVLiteralMenuText(name)), Action::ToggleFavorite);
    }
    add(QStringLiteral("Show in File Manager"), Action::ShowInFileManager);
    add(QStringLiteral("Get Info"), Action::GetInfo);
    menu->addSeparator();
    // Forget Scan Result is enabled only when the row has a result.
    add(QStringLiteral("Forget Scan Result"), Action::Forget)->setEnabled(state.hasResult);
    add(QStringLiteral("Remove"), Action::Remove);
    return menu;
}
