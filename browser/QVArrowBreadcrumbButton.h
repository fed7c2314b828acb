#pragma once
// The first breadcrumb ("Disks and Folders"): a blue tab with rounded
// corners on the left and an arrow tip on the right, its title in white.
// Return and Enter press it, as Space does.

#include <QAbstractButton>
#include <QPainterPath>

class QVArrowBreadcrumbButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QVArrowBreadcrumbButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // The tab's outline for a button of `bounds`: inset by 0.5 left and
    // right and 1 top and bottom, 3-pixel rounded corners on the left, a
    // 9-pixel tip on the right.
    static QPainterPath outline(const QRectF &bounds);
    // The fill, darker while pressed.
    static QColor fillColor(bool pressed);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
};
