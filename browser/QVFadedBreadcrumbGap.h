#pragma once
// Stands where path components are left out of the breadcrumb bar: an
// ellipsis on a band that fades in and out of the background.

#include <QWidget>

class QVFadedBreadcrumbGap : public QWidget {
    Q_OBJECT
public:
    explicit QVFadedBreadcrumbGap(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
