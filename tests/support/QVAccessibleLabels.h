#pragma once
// What a screen reader can read of a view's labels. A QLabel offers no text
// of its own to assistive technology: its text reaches it only as the
// label's accessible name, so a label named for its role instead hides what
// it shows.

#include <QAccessible>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace qvtest {

// Whether `name` tells what `shown` shows: the same text, or the whole text
// that `shown` cuts short with an ellipsis.
inline bool nameTellsShownText(const QString &name, const QString &shown)
{
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut < 0)
        return name.contains(shown);
    return name.startsWith(shown.left(cut)) && name.endsWith(shown.mid(cut + 1));
}

// The texts of the labels below `root`, shown with `root`, that assistive
// technology cannot read.
inline QStringList labelTextsUnheard(const QWidget &root)
{
    QStringList unheard;
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
        if (!accessible || !nameTellsShownText(accessible->text(QAccessible::Name), label->text()))
            unheard.append(label->text());
    }
    return unheard;
}

} // namespace qvtest
