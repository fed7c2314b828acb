#pragma once
// A folder row: its star, icon, name and status line, a spinner while the
// folder is scanned, the size of its result, the main button and the
// row's actions button. It is built once for its folder and shows each new
// state of that folder in the same controls, so the keyboard focus and a
// key press on its way to one of them stay with it; it tells its owner of
// presses through the handlers.

#include "overview/QVOverviewRowView.h"

#include <functional>

struct QVFolderRowState;
class QLabel;
class QSpacerItem;
class QVActionMenuButton;
class QVElidedLabel;
class QVFavoriteButton;
class QVResultButton;
class QVSpinner;

class QVFolderRowView : public QVOverviewRowView {
    Q_OBJECT
public:
    explicit QVFolderRowView(const QVFolderRowState &state, QWidget *parent = nullptr);

    QVResultButton *button() const { return button_; }
    QVFavoriteButton *star() const { return star_; }
    QVActionMenuButton *actionsButton() const { return actions_; }

    // Shows `state`, a state of the folder the row was built for.
    void showState(const QVFolderRowState &state);

    std::function<void()> starPressed;

private:
    QVFavoriteButton *makeStar();
    void build();
    void showStar(bool starred);
    void showSpinner(bool scanning, const QString &name);

    QVFavoriteButton *star_ = nullptr;
    QVElidedLabel *name_ = nullptr;
    QVElidedLabel *status_ = nullptr;
    QLabel *size_ = nullptr;
    QVSpinner *spinner_ = nullptr;
    // The gaps before and after the spinner: while it is hidden they make
    // the one gap between the icon and the name.
    QSpacerItem *spinnerLead_ = nullptr;
    QSpacerItem *spinnerTrail_ = nullptr;
    QVResultButton *button_ = nullptr;
    QVActionMenuButton *actions_ = nullptr;
};
