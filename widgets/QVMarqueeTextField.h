#pragma once
// A one-line label made of a marker, two spaces and a file name, whose name
// scrolls back and forth while it is cut off and the label is asked to
// (startMarquee(); the browser does so for the row under the pointer). A
// name that fits, or a desktop that asks to reduce motion, starts nothing.
// The text is plain: a name is never read as markup.

#include "widgets/QVMarqueeText.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QVMarqueeTextField : public QWidget {
    Q_OBJECT
public:
    explicit QVMarqueeTextField(QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    // Colours of the prefix (the marker) and of the name.
    void setPrefixColor(const QColor &color);
    void setTextColor(const QColor &color);
    // Whether the label sits on a selected row: its fades then blend into
    // the selection.
    void setInSelectedRow(bool selected);

    double marqueeOffset() const { return marqueeOffset_; }
    double marqueeMaximumOffset() const { return marqueeMaximumOffset_; }
    bool isMarqueeRunning() const { return timer_.isActive(); }

    void startMarquee();
    // Stops scrolling and shows the name from its start. `notify` is kept
    // for callers that tell a reused label apart; it changes nothing.
    void stopMarquee(bool notify);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF marqueeTextRect() const;
    void tick();

    QString text_;
    QColor prefixColor_;
    QColor textColor_;
    bool inSelectedRow_ = false;
    QTimer timer_;
    QElapsedTimer startTime_;
    double marqueeOffset_ = 0;
    double marqueeMaximumOffset_ = 0;
};
