// The Tools menu: its thirteen entries in order, which of them are enabled,
// and the actions they send.

#include "reports/QVToolsMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the browser: the actions a target may have.
class Target : public QObject {
    Q_OBJECT
public:
    // Action names in the order the menu delivered them.
    std::vector<std::string> received;
    // The target's actions take one QObject pointer. exportReport below lacks it, and the enabling
    // test expects that entry to be disabled.
    Q_INVOKABLE void findBigFiles(QObject *) { received.push_back("findBigFiles"); }
    Q_INVOKABLE void showScanIssues(QObject *) { received.push_back("showScanIssues"); }
    Q_INVOKABLE void showFileTypes(QObject *) { received.push_back("showFileTypes"); }
    // Not an action: the wrong arguments.
    Q_INVOKABLE void exportReport() {}
};

// Separators are shown as "-", the same way the entry tables write them.
QStringList titlesOf(const QMenu &menu)
{
    QStringList titles;
    for (QAction *action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Returns the first action whose text equals title exactly, or nullptr when there is none.
QAction *actionTitled(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

TEST(ToolsMenuTest, ListsThirteenEntriesInOrderWithTheirActions)
{
    QWidget parent;
    Target target;
    // Without an entry table the menu is built from its default entries. Passing false means the
    // scan has no issues.
    QMenu *menu = QVToolsMenu::makeMenu(&target, false, &parent);
    EXPECT_EQ(titlesOf(*menu),
              (QStringList{"File Type Breakdown", "Storage Growth", "Clean Up Recommendations",
                           QStringLiteral("Guided Cleanup\u2026"), "-", "Find Big Files", "Find Duplicates",
                           QStringLiteral("Search\u2026"), "-", "Scan History", "Storage Health Report", "Scan Issues",
                           "Export Summary Report"}));
    QStringList actions;
    // Each action's objectName carries the action it sends, and separators carry none.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            actions.append(action->objectName());
    EXPECT_EQ(actions, (QStringList{"showFileTypes", "showStorageGrowth", "showCleanupRecommendations",
                                    "showGuidedCleanup", "findBigFiles", "findDuplicates", "searchFiles",
                                    "showScanHistory", "showStorageHealth", "showScanIssues", "exportReport"}));
}

TEST(ToolsMenuTest, EnablesBuiltEntriesWhoseActionTheTargetHasAndScanIssuesOnlyWithIssues)
{
    using Entry = QVToolsMenuEntry;
    // A "-" title with an empty action stands for a separator. An entry with no condition is
    // enabled whatever the scan's issues.
    const Entry entries[] = {
        {"Find Big Files", "findBigFiles", Entry::Availability::Built},
        {"File Type Breakdown", "showFileTypes", Entry::Availability::NotBuilt},
        {"-", ""},
        {"Search\u2026", "searchFiles", Entry::Availability::Built},
        {"Export Summary Report", "exportReport", Entry::Availability::Built},
        {"Scan Issues", "showScanIssues", Entry::Availability::Built, Entry::Condition::ScanHasIssues},
    };
    // An entry is enabled only when it is Built, the target has a matching action and, for
    // ScanHasIssues, the scan has issues.
    const struct {
        const char *title;
        bool withoutIssues;
        bool withIssues;
    } expected[] = {
        {"Find Big Files", true, true},
        {"File Type Breakdown", false, false}, // not built, though the target has it
        {"Search\u2026", false, false},        // the target lacks the action
        {"Export Summary Report", false, false},
        {"Scan Issues", false, true},
    };
    QWidget parent;
    Target target;
    for (const bool issues : {false, true}) {
        // A fresh menu is built for each issues state, both under the same parent.
        QMenu *menu = QVToolsMenu::makeMenu(&target, issues, &parent, entries);
        for (const auto &e : expected) {
            QAction *action = actionTitled(*menu, QString::fromUtf8(e.title));
            ASSERT_NE(action, nullptr) << e.title;
            EXPECT_EQ(action->isEnabled(), issues ? e.withIssues : e.withoutIssues) << e.title << " issues " << issues;
        }
    }
}

TEST(ToolsMenuTest, ChoosingAnEntrySendsItsActionToTheTarget)
{
    using Entry = QVToolsMenuEntry;
    const Entry entries[] = {
        {"Find Big Files", "findBigFiles", Entry::Availability::Built},
        {"Scan Issues", "showScanIssues", Entry::Availability::Built, Entry::Condition::ScanHasIssues},
    };
    QWidget parent;
    Target target;
    QMenu *menu = QVToolsMenu::makeMenu(&target, true, &parent, entries);
    // Scan Issues is triggered before Find Big Files, and the target must record them in that
    // order.
    actionTitled(*menu, QStringLiteral("Scan Issues"))->trigger();
    actionTitled(*menu, QStringLiteral("Find Big Files"))->trigger();
    EXPECT_EQ(target.received, (std::vector<std::string>{"showScanIssues", "findBigFiles"}));
}

TEST(ToolsMenuTest, OpensBelowItsButtonOrAboveItWhereTheScreenHasNoRoomBelow)
{
    // availableGeometry leaves out space the desktop reserves, which is the area the menu must
    // stay inside.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *where;
        int windowTop; // from the screen's top, or from its bottom when negative
        bool opensAbove;
    } cases[] = {
        {"near the screen's top", 20, false},
        {"at the screen's bottom", -60, true},
    };
    Target target;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto *button = new QPushButton(QStringLiteral("Tools"), &window);
        button->setGeometry(10, 10, 132, 30);
        // A negative value counts back from one past the screen's last row. At -60 the 50-high
        // window ends 10 pixels above the bottom, too little room for the menu below the button.
        const int top = c.windowTop >= 0 ? screen.top() + c.windowTop : screen.bottom() + 1 + c.windowTop;
        // The window is 300 × 50 and the button sits at (10, 10), 132 × 30.
        window.setGeometry(screen.left() + 40, top, 300, 50);
        window.show();
        // Waits until the window is mapped, so mapToGlobal gives the real screen position.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        QMenu *menu = QVToolsMenu::makeMenu(&target, false, &window);
        QVToolsMenu::popUp(menu, button, &window);
        ASSERT_TRUE(menu->isVisible());
        const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect menuRect = menu->geometry();
        // The menu's left edge lines up with the button, and the menu sits directly against its
        // top or bottom edge without overlapping it.
        EXPECT_FALSE(menuRect.intersects(buttonRect)) << "the menu covers its own button";
        EXPECT_EQ(menuRect.left(), buttonRect.left());
        if (c.opensAbove)
            EXPECT_EQ(menuRect.bottom() + 1, buttonRect.top());
        else
            EXPECT_EQ(menuRect.top(), buttonRect.bottom() + 1);
        EXPECT_TRUE(screen.contains(menuRect));
        // Closing the menu keeps one case's menu from staying on screen during the next.
        menu->close();
    }
}

} // namespace

#include "QVToolsMenuTest.moc"
