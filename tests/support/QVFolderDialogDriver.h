#pragma once
// Drives an open folder dialog the way a person would: opens `parent`,
// picks `folder` (a byte path, possibly not UTF-8) and presses the accept
// button. A dialog that looks the name up as text calls such a folder
// missing and shows a message; that message fails the test.

#include "platform/QVPath.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace qvtest {

inline void acceptFolderInDialog(QFileDialog *dialog, const std::string &parent, const std::string &folder)
{
    dialog->setDirectory(QString::fromStdString(parent));
    dialog->selectFile(QVDisplayString(folder));
    QTimer::singleShot(0, [] {
        if (auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "refused: " << message->text().toStdString();
            message->reject();
        }
    });
    static_cast<QDialog *>(dialog)->accept();
}

} // namespace qvtest
