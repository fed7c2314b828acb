/*
 * Gives the browser tests a ScanBrowserTest fixture built on the shared browser fixture, whose
 * browser it reads. It exposes the current folder and the list model, reads the breadcrumb bar
 * back as text, and clicks on a row's name cell. Row positions come from the table view's
 * visualRect, which is in viewport coordinates, so clicks are sent to the viewport.
 */
#pragma once
// The scan browser opened on a tree, with the looks into its breadcrumb
// bar and its list that the browser's tests share.

#include "browser/QVScanBrowserViewController.h"

#include "browser/QVArrowBreadcrumbButton.h"
#include "browser/QVFadedBreadcrumbGap.h"
#include "browser/QVNodeButton.h"
#include "support/QVBrowserFixture.h"
#include "widgets/QVKeyTableView.h"

#include <QLabel>
#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

namespace browser_test {

class ScanBrowserTest : public qvtest::BrowserFixture {
protected:
    QVScanNodePtr current() const { return browser->currentNode(); }
    // Needs the browser to have a list model, because the pointer is dereferenced directly.
    QVBrowserListModel &model() const { return *browser->listModel(); }

    // What the breadcrumb bar shows, left to right: titles, "›", and "…" for
    // the gap.
    QStringList breadcrumbTexts() const
    {
        QStringList texts;
        QLayout *layout = browser->breadcrumbBar()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            // Layout items that hold no widget, such as spacers, give null; every qobject_cast
            // below rejects null, so those items add no text.
            QWidget *widget = layout->itemAt(i)->widget();
            if (auto *arrow = qobject_cast<QVArrowBreadcrumbButton *>(widget))
                texts.append(arrow->text());
            else if (auto *node = qobject_cast<QVNodeButton *>(widget))
                texts.append(node->title());
            else if (qobject_cast<QVFadedBreadcrumbGap *>(widget))
                texts.append(QStringLiteral("…"));
            else if (auto *label = qobject_cast<QLabel *>(widget))
                texts.append(label->text());
        }
        return texts;
    }

    QPoint rowCentre(int row) const
    {
        const QRect rect = browser->tableView()->visualRect(model().index(row, QVBrowserListModel::NameColumn));
        return rect.center();
    }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(browser->tableView()->viewport(), button, Qt::NoModifier, rowCentre(row));
    }

    // Names come back in the nodes' order, so tests can compare whole lists.
    std::vector<std::string> names(const QVScanNodeList &nodes) const
    {
        std::vector<std::string> result;
        for (const QVScanNodePtr &node : nodes)
            result.push_back(node->name());
        return result;
    }
};

} // namespace browser_test
