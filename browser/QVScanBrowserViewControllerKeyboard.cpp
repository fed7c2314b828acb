// QVScanBrowserViewController: what the keyboard reaches. The list's
// arrow keys only move its selection and Return enters the selected
// folder (the list's own handling is in QVScanBrowserViewController.cpp);
// Tab walks every control of the window in reading order.

#include "browser/QVScanBrowserViewController.h"

#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorIconView.h"
#include "widgets/QVKeyTableView.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include <vector>

void QVScanBrowserViewController::openSelectedRow()
{
    const QVScanNodePtr child = selectedChild();
    if (child && opensAsFolder(*child))
        navigateToNode(child, true);
}

// The application's menu has these keys as the second shortcuts of its Go
// items and takes them first; the browser answers them itself wherever it
// is shown without that menu, and wherever a key comes up to its view: an
// empty list, which moves no selection, hands every arrow key on.
bool QVScanBrowserViewController::handleNavigationKey(const QKeyEvent &event)
{
    if (event.matches(QKeySequence::Back))
        navigateBack(nullptr);
    else if (event.matches(QKeySequence::Forward))
        navigateForward(nullptr);
    else if (event.key() == Qt::Key_Up && event.modifiers() == Qt::AltModifier)
        navigateToParent(nullptr);
    else
        return false;
    return true;
}

// Tab walks the window's controls in reading order: Back, Forward, the
// breadcrumbs (made anew on every refresh), the list, the Delete Queue's
// controls, then Tools and its chevron. Hidden and disabled ones are
// passed over.
void QVScanBrowserViewController::updateTabOrder()
{
    std::vector<QWidget *> chain{backButton_, forwardButton_};
    QLayout *crumbs = breadcrumbBar_->layout();
    for (int i = 0; i < crumbs->count(); ++i)
        if (QWidget *crumb = crumbs->itemAt(i)->widget(); crumb && (crumb->focusPolicy() & Qt::TabFocus))
            chain.push_back(crumb);
    for (QWidget *control : {static_cast<QWidget *>(tableView_), static_cast<QWidget *>(collectorIcon()),
                             static_cast<QWidget *>(removeCollectedButton()), static_cast<QWidget *>(deleteButton()),
                             static_cast<QWidget *>(specialFeaturesButton_),
                             static_cast<QWidget *>(specialFeaturesMenuButton_)})
        if (control)
            chain.push_back(control);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
