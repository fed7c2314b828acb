#pragma once
// The small label that flies between a row of the browser's list and the
// Delete Queue when an item joins or leaves the queue: "  name    size  "
// on a blue rounded plate, shrinking into the target as it fades. It
// removes itself when it lands.

#include <QLabel>

class QVFlyingLabel : public QLabel {
    Q_OBJECT
public:
    // Starts a flight over `parent` (coordinates of `parent`) and returns the
    // label, which deletes itself once it has landed.
    static QVFlyingLabel *fly(QWidget *parent, const QString &name, const QString &size, const QRect &from,
                              const QRect &to);

    // Where the flight starts: at the start rectangle's left, centred on
    // it vertically, 150 to 260 wide and 22 tall.
    static QRect startFrame(const QRect &from);
    // Where it ends: 32 by 18, centred on the end rectangle.
    static QRect endFrame(const QRect &to);
    static constexpr int durationMilliseconds = 420;

private:
    explicit QVFlyingLabel(QWidget *parent);
};
