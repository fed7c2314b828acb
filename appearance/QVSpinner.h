#pragma once
// A small spinning indicator: an arc that turns while the work it stands
// for runs.

#include <QWidget>

class QTimer;

class QVSpinner : public QWidget {
    Q_OBJECT
public:
    explicit QVSpinner(QWidget *parent = nullptr);
    bool isAnimating() const;
    void startAnimation();
    void stopAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *timer_;
    int angle_ = 0;
};
