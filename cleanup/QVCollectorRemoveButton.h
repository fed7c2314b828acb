#pragma once
// The remove control of a Delete Queue row: a faint dot at rest that turns
// into a small cross while its row is hovered. `hoverProgress` runs from 0
// (the dot) to 1 (the cross); both show in between, so the change can be
// animated (QPropertyAnimation on "hoverProgress"). Its tag is the row it
// stands in.

#include <QAbstractButton>

class QVCollectorRemoveButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal hoverProgress READ hoverProgress WRITE setHoverProgress)
public:
    explicit QVCollectorRemoveButton(QWidget *parent = nullptr);

    qreal hoverProgress() const { return hoverProgress_; }
    // Clamps to [0, 1] and redraws.
    void setHoverProgress(qreal progress);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    QSize sizeHint() const override { return QSize(30, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal hoverProgress_ = 0;
    int tag_ = -1;
};
