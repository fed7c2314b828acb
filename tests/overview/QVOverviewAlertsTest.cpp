// The overview's alerts when its window has no room for them: another sheet
// is up, so the alert is not shown and the user hears one beep.

#include "QVOverviewFixture.h"

#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"

#include <QPointer>

#include <functional>

using qvtest::OverviewTest;
using qvtest::spinUntil;
using Controller = QVOverviewViewController;

class OverviewAlerts : public OverviewTest {};

// Each way in is a real overview action whose alert or sheet finds the
// window taken; a beep for the refusal and one for the missing alert would
// be two.
TEST_F(OverviewAlerts, AnAlertWithoutAFreeWindowBeepsOnce)
{
    struct Case {
        const char *name;
        std::function<void(Controller &, const std::string &folder)> act;
    };
    const Case cases[] = {
        {"a folder dropped again", [](Controller &overview, const std::string &folder) {
             overview.scanDroppedURL(folder);
         }},
        {"Add Hard Disk", [](Controller &overview, const std::string &) { overview.addHardDisk(nullptr); }},
    };
    const std::string folder = tree.makeDir("photos");
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    QWidget *window = overview.view()->window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QVAlert> other = new QVAlert;
        other->setMessageText(QStringLiteral("Another sheet"));
        other->addButton(QStringLiteral("OK"));
        other->beginSheetModal(window, nullptr);
        ASSERT_EQ(QVAttachedSheet(window), other.data());
        beeps = 0;

        c.act(overview, folder);
        ASSERT_TRUE(spinUntil([&] { return beeps > 0; }, std::chrono::seconds(30)));
        // Both beeps, where there were two, came in the same turn.
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(QVAttachedSheet(window), other.data());
        EXPECT_EQ(overview.addHardDiskSheet(), nullptr);

        other->buttons()[0]->click();
        ASSERT_TRUE(spinUntil([&] { return QVAttachedSheet(window) == nullptr; }));
    }
}
