#include "overview/QVActionMenuButton.h"

#include "appearance/QVChevronIcon.h"

QVActionMenuButton *QVActionMenuButton::create(const std::string &url, QVScanNodePtr root,
                                               QAbstractButton *primaryButton, bool diskRow)
{
    auto *button = new QVActionMenuButton;
    button->setIcon(QVChevronIcon(Qt::DownArrow, QVMenuChevronSize));
    button->setAccessibleName(QStringLiteral("Row actions"));
    button->setToolTip(QStringLiteral("Row actions"));
    // An image-only button is as tall as its image allows, which is not
    // the height of the titled button beside it: it takes that height.
    button->setFixedSize(27, (primaryButton ? primaryButton : button)->sizeHint().height());
    button->setURL(url);
    button->setDiskRow(diskRow);
    button->setRootNode(std::move(root));
    button->setPrimaryButton(primaryButton);
    return button;
}
