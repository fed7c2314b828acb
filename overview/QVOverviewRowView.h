#pragma once
// One row of the overview. A click on the row's labels or icons presses its
// main button (or beeps when that button is disabled); its own buttons and
// gauge keep their clicks. While the row's location is being scanned the
// main button reads "Cancel", and only an explicit press of that button
// cancels: clicks elsewhere on the row do nothing. For assistive tools the
// row is a button whose press is the main button's.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QVOverviewRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    static QColor listBackgroundColor();

    explicit QVOverviewRowView(QWidget *parent = nullptr);

    QAbstractButton *primaryButton() const { return primaryButton_.data(); }
    void setPrimaryButton(QAbstractButton *button) { primaryButton_ = button; }

    // While set, clicks on the row (and on its gauge, through its owner)
    // are ignored.
    bool isScanning() const { return scanning_; }
    void setScanning(bool on) { scanning_ = on; }

    // What a click on the row does; also the accessible press. Returns
    // whether the main button was pressed.
    bool pressPrimaryButton();
    // Lets clicks on `child` (a label or an icon) fall through to the row.
    static void passClicksToRow(QWidget *child);

    // Makes assistive tools see every row as a button.
    static void installAccessibility();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QAbstractButton> primaryButton_;
    bool scanning_ = false;
};
