#pragma once
// One row of the overview. A click on the row's labels or icons presses its
// main button (or beeps when that button is disabled); its own buttons and
// gauge keep their clicks. While the row's location is being scanned the
// main button reads "Cancel", and only an explicit press of that button
// cancels: clicks elsewhere on the row do nothing. For assistive tools the
// row is a button whose press is the main button's.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVElidedLabel;

class QVOverviewRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    static QColor listBackgroundColor();

    explicit QVOverviewRowView(QWidget *parent = nullptr);

    QAbstractButton *primaryButton() const { return primaryButton_.data(); }
    void setPrimaryButton(QAbstractButton *button) { primaryButton_ = button; }

    // While set, clicks on the row (and on a disk row's gauge) are ignored.
    bool isScanning() const { return scanning_; }
    void setScanning(bool on) { scanning_ = on; }

    // What a click on the row does; also the accessible press. Returns
    // whether the main button was pressed.
    bool pressPrimaryButton();
    // Lets clicks on `child` (a label or an icon) fall through to the row.
    static void passClicksToRow(QWidget *child);

    // Makes assistive tools see every row as a button.
    static void installAccessibility();

    // The row's main button, or its actions button, was pressed.
    std::function<void()> buttonPressed;
    std::function<void()> actionsPressed;

protected:
    void mousePressEvent(QMouseEvent *event) override;

    // A folder row starts with its star; a disk row leaves that room empty
    // so the icons and names of both kinds of row line up.
    static constexpr int leftMargin = 8;
    static constexpr int starWidth = 18;
    static constexpr int starGap = 4;
    static constexpr int iconInset = leftMargin + starWidth + starGap;

    // The parts both kinds of row are made of: the name, the second line
    // (a disk's detail, a folder's status), the icon, and the main button
    // wide enough for every title it shows.
    static QVElidedLabel *makeNameLabel();
    static QVElidedLabel *makeSecondLine(const QColor &color);
    static QLabel *makeIcon(const QPixmap &picture, const QString &name);
    static void sizeMainButton(QPushButton *button);
    // What assistive tools call the row: its name and its main button's title.
    void setSpokenName(const QString &name, const QString &title);
    // Presses of `main` and `actions` reach the handlers above.
    void reportPresses(QAbstractButton *main, QAbstractButton *actions);

private:
    QPointer<QAbstractButton> primaryButton_;
    bool scanning_ = false;
};
