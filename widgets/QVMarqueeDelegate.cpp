/*
 * Paints list cells through the shared QVMarqueeText drawing and animates at most one of them.
 * startMarquee measures how far the chosen cell's name overflows, keeps the cell as a persistent
 * index and starts a timer. Each tick derives the offset from the elapsed time and repaints only
 * that cell, and paint passes the offset only to the matching index while the timer runs.
 * stopMarquee clears this state and repaints the former cell, so it returns to its elided look.
 */
#include "widgets/QVMarqueeDelegate.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVReduceMotion.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

QVMarqueeDelegate::QVMarqueeDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), view_(view)
{
    // Offsets come from the elapsed time rather than from a tick count, so a late tick skips ahead
    // instead of slowing the scroll.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(QVMarqueeText::frameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &QVMarqueeDelegate::tick);
}

QRectF QVMarqueeDelegate::textRect(const QRect &cellRect)
{
    return QRectF(cellRect).adjusted(textInset, 0, -textInset, 0);
}

QFont QVMarqueeDelegate::fontFor(const QModelIndex &index) const
{
    const QVariant font = index.data(Qt::FontRole);
    if (font.canConvert<QFont>())
        return font.value<QFont>();
    // view_ is a QPointer, so once the view is destroyed this falls back to the application font.
    return view_ ? view_->font() : QApplication::font();
}

void QVMarqueeDelegate::startMarquee(const QModelIndex &index)
{
    // Stopping first repaints the previous cell while index_ still names it; only one cell is
    // kept, so two cells cannot scroll at once.
    stopMarquee();
    if (!view_ || !index.isValid())
        return;
    index_ = index;
    // Measured against the cell's current rectangle with the same inset that paint uses.
    maximumOffset_ = QVMarqueeText::maximumOffset(index.data(Qt::DisplayRole).toString(), fontFor(index),
                                                  textRect(view_->visualRect(index)));
    startTime_.start();
    // With no overflow, or with reduced motion, the index stays set but the timer stays idle and
    // the reported maximum is 0, so paint draws the cell elided.
    if (maximumOffset_ > 0 && !QVReduceMotion())
        timer_.start();
    else
        maximumOffset_ = 0;
}

void QVMarqueeDelegate::stopMarquee()
{
    const bool wasRunning = timer_.isActive();
    timer_.stop();
    offset_ = 0;
    maximumOffset_ = 0;
    // A cell that never scrolled already shows its resting look and needs no repaint.
    if (wasRunning)
        repaintMarqueeCell();
    // Cleared only after the repaint, which needs index_ to find the cell.
    index_ = QPersistentModelIndex();
}

void QVMarqueeDelegate::tick()
{
    // The row went away (the list was reloaded): nothing left to scroll.
    if (!index_.isValid() || !view_) {
        stopMarquee();
        return;
    }
    // Example: with maximumOffset_ 68, 1.55 s after the start, offsetAt gives (1.55 − 0.55) × 34 =
    // 34 pixels.
    offset_ = QVMarqueeText::offsetAt(maximumOffset_, startTime_.nsecsElapsed() / 1e9);
    repaintMarqueeCell();
}

void QVMarqueeDelegate::repaintMarqueeCell()
{
    if (view_ && index_.isValid())
        view_->viewport()->update(view_->visualRect(index_));
}

void QVMarqueeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The prefix falls back to the name colour, and the name falls back to the primary text
    // colour, when the model gives none.
    const QColor nameColor = foreground.canConvert<QColor>() ? foreground.value<QColor>() : QVPrimaryTextColor();
    const QVariant prefixColor = index.data(PrefixColorRole);
    const bool selected = option.state & QStyle::State_Selected;
    const QVMarqueeText::Style style{fontFor(index),
                                     prefixColor.canConvert<QColor>() ? prefixColor.value<QColor>() : nameColor,
                                     nameColor, QVMarqueeText::fadeColor(selected)};
    // Every other cell is drawn at offset 0 and elided.
    const bool scrolling = timer_.isActive() && index == index_;
    QVMarqueeText::draw(*painter, QRectF(option.rect), textRect(option.rect), text, style, scrolling,
                        scrolling ? offset_ : 0.0, scrolling ? maximumOffset_ : 0.0);
}
