#include "reports/QVHistoryDeleteButton.h"

QVHistoryDeleteButton::QVHistoryDeleteButton(QWidget *parent) : QPushButton(QStringLiteral("Delete"), parent)
{
    setFixedWidth(68);
    // A click acts on its row; the keyboard reaches the rows through the
    // table and Delete Selected.
    setFocusPolicy(Qt::NoFocus);
}
