/*
 * Creates the Tools button and the chevron button as children of `parent`. Both get accessible
 * names, the icon-only one a tooltip, and both take focus only by Tab; the caller does the layout
 * and the connections.
 */
#include "appearance/QVToolsButtons.h"

#include "appearance/QVChevronIcon.h"

#include <QPushButton>

QVToolsButtons QVMakeToolsButtons(QWidget *parent)
{
    QVToolsButtons buttons;
    buttons.tools = new QPushButton(QStringLiteral("Tools"), parent);
    buttons.tools->setAccessibleName(QStringLiteral("Tools"));
    buttons.menu = new QPushButton(parent);
    buttons.menu->setIcon(QVChevronIcon(Qt::DownArrow, QVMenuChevronSize));
    buttons.menu->setAccessibleName(QStringLiteral("Tools menu"));
    buttons.menu->setToolTip(QStringLiteral("Tools menu"));
    for (QPushButton *button : {buttons.tools, buttons.menu})
        button->setFocusPolicy(Qt::TabFocus);
    return buttons;
}
