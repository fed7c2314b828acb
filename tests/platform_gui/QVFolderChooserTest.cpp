// The folder chooser's message line: shown above the folders as plain text,
// with every piece of Qt's dialog kept below it.

#include "platform/gui/QVFolderChooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Finds the message label by its object name; it is null if the chooser has not created one.
QLabel *messageLabel(const QVFolderChooser &chooser)
{
    return chooser.findChild<QLabel *>(QStringLiteral("folderChooserMessage"));
}

TEST(FolderChooser, MessageIsPlainTextAboveTheFoldersAndButtons)
{
    QVFolderChooser chooser;
    chooser.resize(640, 420);
    const QString message = QStringLiteral("Choose a <b>folder</b> to add.");
    chooser.setMessage(message);
    chooser.show();
    // Processing events lets the layout run, so the geometries compared below are real.
    QApplication::processEvents();

    QLabel *label = messageLabel(chooser);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(chooser.message(), message);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->isVisible());
    EXPECT_NE(chooser.windowTitle(), message);

    // Every view and button of the dialog is still shown, below the message.
    const QRect labelRect = label->geometry();
    int shownPieces = 0;
    for (QWidget *piece : chooser.findChildren<QWidget *>()) {
        // Only visible direct children other than the label are counted and checked.
        if (!piece->isVisible() || piece->parentWidget() != &chooser || piece == label)
            continue;
        ++shownPieces;
        EXPECT_GE(piece->geometry().top(), labelRect.bottom())
            << piece->metaObject()->className() << " overlaps the message";
    }
    // More than three pieces must be counted, so the overlap check cannot pass on a dialog that is
    // nearly empty.
    EXPECT_GT(shownPieces, 3);
    bool listShown = false;
    for (QAbstractItemView *view : chooser.findChildren<QAbstractItemView *>())
        listShown = listShown || (view->isVisible() && view->mapTo(&chooser, QPoint(0, 0)).y() > labelRect.bottom());
    EXPECT_TRUE(listShown);

    chooser.setMessage(QString());
    EXPECT_FALSE(label->isVisible()) << "an empty message takes no room";
    chooser.setMessage(QStringLiteral("again"));
    // Setting a message again reuses the one label instead of adding a second.
    EXPECT_EQ(chooser.findChildren<QLabel *>(QStringLiteral("folderChooserMessage")).size(), 1);
}

} // namespace
