#pragma once
// A one-line plain-text label that shortens its text with an ellipsis (in
// the middle or at the end) instead of growing or clipping, and gives way
// first when its row runs short of room. The whole text stays its
// accessible name and its tooltip while it is shortened.

#include <QLabel>

class QVElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit QVElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateShownText();

    Qt::TextElideMode mode_;
    QString fullText_;
};
