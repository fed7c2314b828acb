#pragma once
// The table of the Delete Queue's items, in its pop-up panel. Beyond the
// scan lists' table it turns Delete and Backspace into a remove request,
// keeps each shown row's remove control (the controls are made for the
// rows in view only, so a queue of any length costs a handful of them),
// and paints the hover fill of the row it is told is hovered. Selected rows
// look like any other; while the table has the keyboard focus its current
// row is outlined, and Delete with nothing selected removes that row.

#include "widgets/QVKeyTableView.h"

#include <QList>

#include <functional>

class QVCollectorRemoveButton;

class QVCollectorTableView : public QVKeyTableView {
    Q_OBJECT
public:
    explicit QVCollectorTableView(QWidget *parent = nullptr);

    // Run by Delete and Backspace (the outlined current row selected first
    // when nothing is); without one, those keys do what they do
    // in any table.
    const std::function<void()> &removeHandler() const { return removeHandler_; }
    void setRemoveHandler(std::function<void()> handler) { removeHandler_ = std::move(handler); }

    // The row under the pointer (-1 for none), as last reported.
    int64_t hoveredRow() const { return lastHoveredRow(); }
    void setHoveredRow(int64_t row) { setLastHoveredRow(row); }

    // The row painted with the hover fill; -1 for none.
    int collectorHoveredRow() const { return collectorHoveredRow_; }
    void setCollectorHoveredRow(int row);

    // The remove controls of the rows in view, top to bottom; each one's
    // tag is its row.
    QList<QVCollectorRemoveButton *> visibleRemoveButtons() const;
    QVCollectorRemoveButton *removeButtonForRow(int row) const;

    void setModel(QAbstractItemModel *model) override;
    // No place for any cell while the table is not shown (its panel is
    // collapsed): assistive technology tells a cell showing by its place,
    // and would otherwise read out the rows of a panel nobody sees.
    QRect visualRect(const QModelIndex &index) const override;

    // Places the remove controls on the rows in view again.
    void layoutRemoveButtons();

signals:
    // A row's remove control was clicked.
    void removeButtonClicked(QVCollectorRemoveButton *button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void selectOutlinedRowIfNoneSelected();
    QVCollectorRemoveButton *pooledButton(int index);
    void drawWithTheViewport(QVCollectorRemoveButton *button) const;

    std::function<void()> removeHandler_;
    int collectorHoveredRow_ = -1;
    QList<QVCollectorRemoveButton *> buttons_;
};
