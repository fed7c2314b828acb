/*
 * Gives each overview test a settings file in a temporary tree, an extra tmpfs disk when one can
 * be mounted, and a count of beeps. makeController builds the controller over those settings,
 * points its handlers at the recording vectors and counters below, and shows its view. The helpers
 * find rows by path, read their labels, and spin the event loop until an alert or a disk's figures
 * appear. TearDown closes dialogs and waits for scans to finish before the controller is
 * destroyed.
 */
#pragma once
// A real overview controller over real folders and a real extra disk (a
// tmpfs mounted in the test's own mount namespace), with an observable
// beep and recording handlers.

#include "engine/QVDirectoryScanner.h"
#include "overview/QVHoverProgressIndicator.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVOverviewViewController.h"
#include "overview/QVResultButton.h"
#include "overview/QVURLButton.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVElidedLabel.h"
#include "settings/QVStoredScanSettings.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class OverviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures this, so TearDown resets it; otherwise a later beep would reach a
        // fixture that no longer exists.
        QVSetBeepHandler([this] { ++beeps; });
        defaults = std::make_unique<QVSettingsFile>(QString::fromStdString(tree.pathOf("defaults.conf")));
        std::string whyNot;
        // If the mount fails, disk stays null and diskPaths stays empty, so tests that need an
        // extra disk check disk and skip.
        disk = ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=16m", whyNot);
        if (disk) {
            // 40 files of 4096 bytes make 163840 bytes, well inside the 16m tmpfs.
            makeFiles(disk->path() + "/data", 40, 4096);
            diskPaths = {disk->path()};
        }
    }

    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->hide();
        // Waits up to 30 seconds so that no scan is still running when the controller is reset on
        // the next line.
        if (controller)
            spinUntil([this] { return controller->runningScanCount() == 0; }, std::chrono::seconds(30));
        controller.reset();
        // Runs deleteLater requests still queued from the controller's widgets, so none of them
        // outlives the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVSetBeepHandler({});
    }

    // The controller with its view on screen, listing `diskPaths` as disks.
    QVOverviewViewController &makeController()
    {
        controller = std::make_unique<QVOverviewViewController>(*defaults);
        // The provider reads diskPaths each time it is called, so a test sets diskPaths before
        // calling makeController.
        controller->setVolumeListProvider([this] { return diskPaths; });
        controller->setShowResultHandler([this](QVScanNodePtr root) { shown.push_back(root); });
        controller->setScanDidBeginHandler([this] { ++begins; });
        controller->setScanDidEndHandler([this](bool flag) { ends.push_back(flag); });
        controller->setScanCompletedHandler([this](QVScanNodePtr root) { completed.push_back(root); });
        QWidget *view = controller->view();
        view->resize(900, 600);
        view->show();
        return *controller;
    }

    // `count` files of `bytes` bytes each in `folder` (made when missing).
    static void makeFiles(const std::string &folder, int count, size_t bytes)
    {
        std::filesystem::create_directories(folder);
        const std::string content(bytes, 'x');
        for (int i = 0; i < count; ++i) {
            FILE *file = std::fopen((folder + "/f" + std::to_string(i)).c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
    }

    // A finished real scan of `path`.
    QVScanNodePtr scanNow(const std::string &path) const
    {
        QVDirectoryScanner scanner;
        QVScanNodePtr result;
        bool done = false;
        // The error and the flag are ignored; if spinUntil gives up first, the still-empty result
        // is returned.
        scanner.scanURL(path, QVReadScanSettings(*defaults), 0, nullptr, [&](QVScanNodePtr root, std::optional<QVError>, bool) {
            result = root;
            done = true;
        });
        spinUntil([&] { return done; });
        return result;
    }

    QVOverviewRowView *folderRow(const std::string &path) const
    {
        // Rows are guarded pointers, so a row that has been deleted reads as null and is skipped.
        for (const QPointer<QVOverviewRowView> &row : controller->folderRows()) {
            auto *button = row ? qobject_cast<QVResultButton *>(row->primaryButton()) : nullptr;
            if (button && button->URL() == path)
                return row;
        }
        return nullptr;
    }

    QVResultButton *folderButton(const std::string &path) const
    {
        QVOverviewRowView *row = folderRow(path);
        return row ? qobject_cast<QVResultButton *>(row->primaryButton()) : nullptr;
    }

    // The row's first and second line.
    // A UTF-8 path as the settings keep it: the key of its grant.
    static QString pathText(const std::string &path)
    {
        return QString::fromUtf8(path.data(), qsizetype(path.size()));
    }

    static QString rowLine(QVOverviewRowView *row, int line)
    {
        const auto labels = row->findChildren<QVElidedLabel *>();
        return labels.size() > line ? labels[line]->fullText() : QString();
    }

    static QPalette::ColorRole textRole() { return QPalette::WindowText; }

    static QColor rowLineColor(QVOverviewRowView *row, int line)
    {
        const auto labels = row->findChildren<QVElidedLabel *>();
        return labels.size() > line ? labels[line]->palette().color(QPalette::WindowText) : QColor();
    }

    // The alert shown as a sheet on `host` (the overview's window by
    // default) once it is there; null when none comes.
    QVAlert *waitForAlert(QWidget *host = nullptr)
    {
        QWidget *window = host ? host : controller->view()->window();
        QVAlert *alert = nullptr;
        // The assignment inside the condition keeps the alert that was found; it is still null if
        // none comes within 5 seconds.
        spinUntil([&] { return (alert = qobject_cast<QVAlert *>(QVAttachedSheet(window))) != nullptr; },
                  std::chrono::seconds(5));
        return alert;
    }

    bool waitForVolumeFigures(const std::string &path)
    {
        return spinUntil([&] {
            QVURLButton *button = controller->volumeButtonForPath(path);
            // A total of zero means the figures have not arrived yet, so a disk whose real total
            // is zero never passes.
            return button && button->totalBytes() != 0;
        });
    }

    // Members are destroyed in reverse order: the controller goes first, then the mount, then the
    // settings, and the tree last, so it outlives everything placed in it.
    TempTree tree;
    std::unique_ptr<QVSettingsFile> defaults;
    std::unique_ptr<ScopedMount> disk;
    std::vector<std::string> diskPaths;
    std::unique_ptr<QVOverviewViewController> controller;
    std::vector<QVScanNodePtr> shown;
    std::vector<QVScanNodePtr> completed;
    std::vector<bool> ends;
    int begins = 0;
    int beeps = 0;
};

} // namespace qvtest
