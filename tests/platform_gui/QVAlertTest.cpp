/*
 * Tests for QVAlert and the sheet helpers. beginSheetModal attaches an alert to a shown main
 * window and reports the chosen button's index through a callback. While the alert is up,
 * QVAttachedSheet and QVSheetParent link the window and the alert to each other; once it answers,
 * QVAttachedSheet gives null. The tests check button order and the default button, how Escape and
 * close answer, the single "OK" button, plain-text messages and button titles, and the accessible
 * name of an accessory field.
 */
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(QVAlertTest, FirstButtonIsTheDefaultAndSitsRightmost)
{
    QMainWindow window;
    window.show();
    auto *alert = new QVAlert;
    alert->setMessageText(QStringLiteral("Forget this scan result?"));
    QPushButton *remove = alert->addButton(QStringLiteral("Delete"));
    QPushButton *forget = alert->addButton(QStringLiteral("Forget"));
    QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"));
    // -2 is not an index the callback gives, so a callback that never ran can be told apart from
    // an answer of 0.
    int answer = -2;
    alert->beginSheetModal(&window, [&](int index) { answer = index; });
    EXPECT_EQ(QVAttachedSheet(&window), alert);
    EXPECT_EQ(QVSheetParent(alert), &window);
    EXPECT_TRUE(remove->isDefault());
    // Buttons added earlier sit further right: in alert coordinates, Delete's x is greater than
    // Forget's, and Forget's is greater than Cancel's.
    EXPECT_GT(remove->mapTo(alert, QPoint()).x(), forget->mapTo(alert, QPoint()).x());
    EXPECT_GT(forget->mapTo(alert, QPoint()).x(), cancel->mapTo(alert, QPoint()).x());
    // Return triggers the default button, which is the first one added (index 0), and the answer
    // also detaches the sheet.
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(QVAttachedSheet(&window), nullptr);
}

// Escape and the close button end an alert through "Cancel", or through
// its only button when it just informs; never by picking one of two real
// choices.
TEST(QVAlertTest, EscapeAndCloseAnswerCancelOrTheOnlyButton)
{
    QMainWindow window;
    window.show();
    const struct {
        QStringList buttons;
        int answer; // -2: the alert stays up
    } cases[] = {
        {{QStringLiteral("Add"), QStringLiteral("Cancel")}, 1},
        {{QStringLiteral("Delete"), QStringLiteral("Forget")}, -2},
        {{QStringLiteral("OK")}, 0},
        {{QStringLiteral("Quit")}, 0},
        {{}, 0}, // given the single button "OK"
    };
    // With {"Delete","Forget"} there is no Cancel and there are two real choices, so neither
    // Escape nor close may answer, and the alert stays attached.
    for (const auto &c : cases) {
        for (const bool byEscape : {true, false}) {
            SCOPED_TRACE(c.buttons.join(QLatin1Char(',')).toStdString() + (byEscape ? " Escape" : " close"));
            auto *alert = new QVAlert;
            for (const QString &title : c.buttons)
                alert->addButton(title);
            int answer = -2;
            alert->beginSheetModal(&window, [&](int index) { answer = index; });
            if (byEscape)
                QTest::keyClick(alert, Qt::Key_Escape);
            else
                alert->close();
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(QVAttachedSheet(&window), c.answer == -2 ? alert : nullptr);
            if (c.answer == -2) {
                // Clicking button 1 ends the alert that stayed up, so the next case starts with no
                // sheet on the window.
                alert->buttons()[1]->click();
                EXPECT_EQ(answer, 1);
            }
        }
    }
    // An application-modal alert (Help) obeys the same rule.
    QVAlert help;
    // runModal blocks in its own event loop, so the Escape is queued on a zero-delay timer that
    // fires inside that loop; with no buttons added, the alert answers 0 through its single OK.
    QTimer::singleShot(0, [&] { QTest::keyClick(&help, Qt::Key_Escape); });
    EXPECT_EQ(help.runModal(), 0);
}

TEST(QVAlertTest, SingleButtonAlertGetsOKAndTextsArePlain)
{
    QMainWindow window;
    window.show();
    auto *alert = new QVAlert;
    // The message holds markup, so the label check below can tell whether "<b>" is shown as text.
    alert->setMessageText(QStringLiteral("“<b>x</b>” is already added"));
    int answer = -2;
    alert->beginSheetModal(&window, [&](int index) { answer = index; });
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
    for (QLabel *label : alert->findChildren<QLabel *>()) {
        if (label->text() == alert->messageText()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    // Closing a single-button alert answers with that button, index 0.
    alert->close();
    EXPECT_EQ(answer, 0);
}

TEST(QVAlertTest, AmpersandsInButtonTitlesAreText)
{
    QVAlert alert;
    QPushButton *button = alert.addButton(QStringLiteral("Rock & Roll"));
    // Qt reads "&" in a button title as a mnemonic marker, so the title is stored with the
    // ampersand doubled to show it literally.
    EXPECT_EQ(button->text(), QStringLiteral("Rock && Roll"));
}

// A screen reader speaks a field by its name: an accessory field is named
// by the alert's message unless it brings a name of its own.
TEST(QVAlertTest, AccessoryWithoutANameIsSpokenByTheMessage)
{
    const struct {
        const char *ownName;
        const char *spokenName;
    } cases[] = {
        {"", "Add File Pattern"},
        {"Pattern to exclude", "Pattern to exclude"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ownName);
        QMainWindow window;
        window.show();
        auto *alert = new QVAlert;
        auto *field = new QLineEdit;
        field->setAccessibleName(QString::fromUtf8(c.ownName));
        alert->setAccessoryView(field);
        alert->setMessageText(QStringLiteral("Add File Pattern"));
        alert->addButton(QStringLiteral("Add"));
        // The name is checked after beginSheetModal, so the fallback to the message is applied no
        // later than when the sheet is shown; no callback is passed here.
        alert->beginSheetModal(&window, nullptr);
        EXPECT_EQ(field->accessibleName(), QString::fromUtf8(c.spokenName));
        // Clicking the only button ends the sheet before this iteration's window goes out of
        // scope.
        alert->buttons().first()->click();
    }
}

TEST(QVSheetTest, OnlyAVisibleWindowModalDialogIsASheet)
{
    QMainWindow window;
    window.show();
    // A dialog that was never shown, and a shown dialog that is application-modal, are both not
    // sheets.
    QDialog hidden(&window);
    QDialog applicationModal(&window);
    applicationModal.setWindowModality(Qt::ApplicationModal);
    applicationModal.show();
    EXPECT_EQ(QVAttachedSheet(&window), nullptr);
    applicationModal.hide();

    QDialog sheet;
    // The dialog has no Qt parent; QVBeginSheet alone creates the link that both queries report.
    QVBeginSheet(&sheet, &window);
    EXPECT_EQ(QVAttachedSheet(&window), &sheet);
    EXPECT_EQ(QVSheetParent(&sheet), &window);
    EXPECT_EQ(QVSheetParent(&hidden), nullptr);
    // Hiding the sheet breaks the link in both directions.
    sheet.hide();
    EXPECT_EQ(QVAttachedSheet(&window), nullptr);
    EXPECT_EQ(QVSheetParent(&sheet), nullptr);
    EXPECT_EQ(QVAttachedSheet(nullptr), nullptr);
}

} // namespace
