#pragma once
// The Delete Queue's red, pill-shaped Delete button: brighter red at rest,
// darker while pressed, grey while disabled; the white title centred on the
// button.

#include <QPushButton>

class QVCollectorDeleteButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVCollectorDeleteButton(const QString &title, QWidget *parent = nullptr);

    // The pill for a button of `bounds`: inset 1 across and 2 down, its ends
    // fully round.
    static QRectF pillRect(const QRectF &bounds) { return bounds.adjusted(1, 2, -1, -2); }
    // The fill for the button's state.
    static QColor fillColor(bool enabled, bool pressed);

protected:
    void paintEvent(QPaintEvent *event) override;
};
