/*
 * Checks that QVUserDefaults writes string lists of one, two and three items, one of them holding
 * a comma, and that a fresh process reads each back as the same list. Writing and reading each run
 * in a forked child.
 */
#include "settings/QVUserDefaults.h"

#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

// The settings object caches its file per process: writing and reading each
// happen in a fresh process, as in two launches of the program.
template <class Check>
bool checkInFreshProcess(Check check)
{
    // The child runs the check and leaves through _exit with 0 or 1, so it runs no exit handlers
    // or static destructors copied from the test process. The parent passes only on a normal exit
    // with status 0.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(check() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(QVUserDefaultsTest, StringListsOfAnyLengthReadBackAsListsInTheNextProcess)
{
    TempTree tree;
    const QString file = QString::fromStdString(tree.pathOf("Quorvane.conf"));
    const QList<QStringList> lists{
        {QStringLiteral("/only/one")},
        {QStringLiteral("a"), QStringLiteral("b, with comma")},
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
    };
    ASSERT_TRUE(checkInFreshProcess([&] {
        QVUserDefaults defaults(file);
        for (int i = 0; i < lists.size(); ++i)
            defaults.setObject(lists[i], QStringLiteral("list%1").arg(i));
        defaults.synchronize();
        return true;
    }));
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVUserDefaults defaults(file);
        for (int i = 0; i < lists.size(); ++i) {
            // Any list that reads back differently fails the whole check at once.
            if (defaults.stringArrayForKey(QStringLiteral("list%1").arg(i)) != lists[i])
                return false;
        }
        return true;
    }));
}

} // namespace
} // namespace qvtest
