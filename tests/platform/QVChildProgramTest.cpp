#include "platform/QVChildProgram.h"

#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <signal.h>

namespace {

constexpr int generousMs = 30000;

TEST(QVChildProgram, AProgramThatCannotBeFoundDoesNotStart)
{
    qvtest::TempTree tree;
    for (const std::string &program : {std::string("quorvane-no-such-program"), tree.pathOf("missing")}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(QVChildProgram::start(program, {}), nullptr);
        EXPECT_FALSE(QVRunProgram(program, {}, generousMs));
    }
}

// Lines come without their line feed, a last line without one included,
// and then the end; the exit status is the program's own.
TEST(QVChildProgram, ReadsTheOutputLineByLineAndTheExitStatus)
{
    const auto lines = QVChildProgram::start("printf", {"a\\nb"});
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->readLine(generousMs), "a");
    EXPECT_EQ(lines->readLine(generousMs), "b");
    EXPECT_EQ(lines->readLine(generousMs), std::nullopt) << "the output has ended";
    EXPECT_EQ(lines->wait(generousMs), 0);

    const auto failing = QVChildProgram::start("sh", {"-c", "exit 3"});
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->wait(generousMs), 3);

    const std::optional<QVProgramRun> run = QVRunProgram("sh", {"-c", "echo out; exit 4"}, generousMs);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 4);
    EXPECT_EQ(run->output, "out\n");
}

// A program that goes on (a helper that hangs) outlives no read that gave
// up on it: the object kills it and reaps it as it goes, leaving no zombie.
TEST(QVChildProgram, AProgramStillRunningIsKilledAndReapedWithItsObject)
{
    auto child = QVChildProgram::start("sleep", {"3600"});
    ASSERT_NE(child, nullptr);
    const pid_t pid = child->pid();
    EXPECT_EQ(child->readLine(50), std::nullopt) << "it writes nothing";
    ASSERT_EQ(::kill(pid, 0), 0) << "it still runs";
    child.reset();
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the child is still there (a zombie if only killed)";
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
