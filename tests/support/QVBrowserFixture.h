#pragma once
// A scan browser on a tree, shown offscreen with motion reduced, so that
// what a test changes lands at once instead of animating: the fixture of
// the browser's tests and of the Delete Queue's, which the browser owns.

#include "browser/QVScanBrowserViewController.h"
#include "platform/gui/QVReduceMotion.h"

#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qvtest {

class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override { QVSetReduceMotionOverride(true); }
    void TearDown() override
    {
        browser.reset();
        QVSetReduceMotionOverride(std::nullopt);
    }

    // Opens a browser on `root` and shows it at `size`.
    QVScanBrowserViewController &open(const QVScanNodePtr &root, QSize size = QSize(1200, 780))
    {
        browser = std::make_unique<QVScanBrowserViewController>(root);
        prepare(*browser);
        show(browser->view(), size);
        return *browser;
    }

    // Runs before the browser is shown: the handlers a test listens with.
    virtual void prepare(QVScanBrowserViewController &) {}
    // Shows the browser's view; a test that hosts it in a window of its
    // own puts it there.
    virtual void show(QWidget *view, QSize size)
    {
        view->resize(size);
        view->show();
    }

    std::unique_ptr<QVScanBrowserViewController> browser;
};

} // namespace qvtest
