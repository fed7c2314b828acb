#pragma once
// A folder row: its star, icon, name and status line, a spinner while the
// folder is scanned, the size of its result, the main button and the
// row's actions button. It is built to show one state (rows are built anew
// when their folder's state changes) and tells its owner of presses
// through the handlers.

#include "overview/QVOverviewRowView.h"

#include <functional>

struct QVFolderRowState;
class QVActionMenuButton;
class QVFavoriteButton;
class QVResultButton;

class QVFolderRowView : public QVOverviewRowView {
    Q_OBJECT
public:
    explicit QVFolderRowView(const QVFolderRowState &state, QWidget *parent = nullptr);

    QVResultButton *button() const { return button_; }
    QVFavoriteButton *star() const { return star_; }
    QVActionMenuButton *actionsButton() const { return actions_; }

    std::function<void()> starPressed;

private:
    QVFavoriteButton *makeStar(const QVFolderRowState &state);

    QVFavoriteButton *star_ = nullptr;
    QVResultButton *button_ = nullptr;
    QVActionMenuButton *actions_ = nullptr;
};
