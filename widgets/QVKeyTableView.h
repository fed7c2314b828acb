#pragma once
// The table of the scan lists. Beyond a plain QTableView it hands the space
// and Return keys, the context menu, the row under the pointer, single
// clicks on rows and the end of a drag to handler functions, all optional;
// and, given a row view, it paints the selection with it. Tab leaves it
// for the next control instead of walking its cells, and Alt with an arrow
// key goes on to the window (the desktop's Back, Forward and Enclosing
// Folder) instead of moving the selection.
//
// Rows are fixed-height (the vertical header's default section size), so a
// list of any length lays out in constant time.

#include "widgets/QVScanRowView.h"

#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

class QVKeyTableView : public QTableView {
    Q_OBJECT
public:
    explicit QVKeyTableView(QWidget *parent = nullptr);
    ~QVKeyTableView() override;

    // Run instead of the table's own handling when the space key is pressed.
    const std::function<void()> &spaceHandler() const { return spaceHandler_; }
    void setSpaceHandler(std::function<void()> handler) { spaceHandler_ = std::move(handler); }
    // Run instead of the table's own handling when Return or Enter is
    // pressed (without Alt, Ctrl or Meta).
    const std::function<void()> &returnHandler() const { return returnHandler_; }
    void setReturnHandler(std::function<void()> handler) { returnHandler_ = std::move(handler); }
    // True while the table handles a key press: a selection changed then
    // was moved by the keyboard, not by the pointer.
    bool isHandlingKeyPress() const { return handlingKeyPress_; }
    // Supplies the context menu (or null for none). The provider keeps the
    // menu; the table only pops it up. Without a provider a right click
    // changes nothing and the event goes on to the parent.
    const std::function<QMenu *()> &contextMenuProvider() const { return contextMenuProvider_; }
    void setContextMenuProvider(std::function<QMenu *()> provider) { contextMenuProvider_ = std::move(provider); }
    // Told each time the row under the pointer changes; -1 for no row.
    const std::function<void(int64_t row)> &rowHoverHandler() const { return rowHoverHandler_; }
    void setRowHoverHandler(std::function<void(int64_t row)> handler) { rowHoverHandler_ = std::move(handler); }
    // Told of a single click on a row (once for a double click).
    const std::function<void(int64_t row)> &rowClickHandler() const { return rowClickHandler_; }
    void setRowClickHandler(std::function<void(int64_t row)> handler) { rowClickHandler_ = std::move(handler); }
    // Told when a drag of rows of the table begins, before it runs.
    const std::function<void()> &dragStartedHandler() const { return dragStartedHandler_; }
    void setDragStartedHandler(std::function<void()> handler) { dragStartedHandler_ = std::move(handler); }
    // Told when a drag that started in the table has ended.
    const std::function<void()> &dragEndedHandler() const { return dragEndedHandler_; }
    void setDragEndedHandler(std::function<void()> handler) { dragEndedHandler_ = std::move(handler); }

    // The row last reported to the hover handler; -1 at first and after the
    // pointer leaves.
    int64_t lastHoveredRow() const { return lastHoveredRow_; }
    // Takes `row` as the row last reported, without telling the handler
    // (after a reload that moved the rows).
    void setLastHoveredRow(int64_t row) { lastHoveredRow_ = row; }

    // The painter of selected rows; null keeps the style's highlight. With
    // one, the table's default delegate draws cells as unselected (columns
    // given delegates of their own are left to them).
    const QVScanRowView *rowView() const { return rowView_.get(); }
    void setRowView(std::unique_ptr<QVScanRowView> rowView);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Drags out of these lists copy, never move: the rows stand for the
    // user's files, and a move would take them away.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    static bool isAltArrow(const QKeyEvent &event);
    int rowAtPosition(const QPoint &position) const;
    bool countsAsFirstClick(const QMouseEvent &event);
    void reportHoveredRow(const QPoint &position);
    void reportHoveredRowValue(int64_t row);
    void selectRowAloneForMenu(const QModelIndex &index);
    void paintRowSelections();
    void updateRow(int row);
    void hideStyleHighlight();

    std::function<void()> spaceHandler_;
    std::function<void()> returnHandler_;
    std::function<QMenu *()> contextMenuProvider_;
    std::function<void(int64_t)> rowHoverHandler_;
    std::function<void(int64_t)> rowClickHandler_;
    std::function<void()> dragStartedHandler_;
    std::function<void()> dragEndedHandler_;
    int64_t lastHoveredRow_ = -1;
    bool handlingDoubleClick_ = false;
    bool handlingKeyPress_ = false;
    Qt::MouseButton lastPressButton_ = Qt::NoButton;
    quint64 lastPressTimestamp_ = 0;
    QPoint lastPressPosition_;
    std::unique_ptr<QVScanRowView> rowView_;
};
