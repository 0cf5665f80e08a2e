// The page alert: its arguments, its stdio and descriptors, and that no program, however it
// behaves, holds up the page.
#include "host/console/page_alert.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/attach_test_support.h"
#include "host/console/call_notices.h"

namespace {

using attach_test::TempDir;

class PageAlertTest : public ::testing::Test {
protected:
    // A shell script as the alert program; it is run directly, never through a shell string.
    std::string script(const std::string& name, const std::string& body)
    {
        std::string path = temp.file(name);
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0700);
        return path;
    }

    // The file's text once it holds `lines` lines, waiting up to five seconds for the child.
    static std::string waitForFile(const std::string& path, size_t lines)
    {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::string got = text.str();
            if (static_cast<size_t>(std::count(got.begin(), got.end(), '\n')) >= lines) return got;
            usleep(10000);
        }
        return {};
    }

    // Reaps until every alert program started has ended, up to five seconds.
    static bool waitUntilAllEnded(host::PageAlert& alert)
    {
        for (int i = 0; i < 500 && !alert.running().empty(); ++i) {
            usleep(10000);
            alert.reap();
        }
        return alert.running().empty();
    }

    TempDir temp;
    const pc::CallReport report{3, "J\x94RG SMITH", pc::CallState::Paging, "need help; $(rm -rf /) `x`", ""};
};

TEST_F(PageAlertTest, RunsTheProgramWithNodeCallerAndReason)
{
    const std::string out = temp.file("args");
    host::PageAlert alert(script("alert", "for a in \"$@\"; do echo \"[$a]\"; done > " + out + "\n"), "");
    ASSERT_TRUE(alert.start(report));
    EXPECT_EQ(waitForFile(out, 3), "[3]\n[J\xC3\xB6RG SMITH]\n[need help; $(rm -rf /) `x`]\n");
}

// The page gets three arguments, as alerts written before messages expect; the message a
// fourth with its lines. QUENDRIX_EVENT says which, whatever the door was started with.
TEST_F(PageAlertTest, TellsThePageFromTheMessage)
{
    setenv("QUENDRIX_EVENT", "stale", 1);
    struct Case {
        pc::CallState state;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {pc::CallState::Paging, "", "page 3\n[3]\n[J\xC3\xB6RG SMITH]\n[need help; $(rm -rf /) `x`]\n"},
        {pc::CallState::MessageLeft, "call me\n`x` \x01",
         "message 4\n[3]\n[J\xC3\xB6RG SMITH]\n[need help; $(rm -rf /) `x`]\n[call me\n`x` \xE2\x98\xBA]\n"},
    };
    for (const Case& c : cases) {
        const std::string out = temp.file("event");
        std::filesystem::remove(out);
        host::PageAlert alert(
            script("alert", "{ echo \"$QUENDRIX_EVENT $#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > " + out + ".new && mv " + out + ".new " + out + "\n"), "");
        pc::CallReport sent = report;
        sent.state = c.state;
        sent.message = c.message;
        ASSERT_TRUE(alert.start(sent));
        const size_t lines = static_cast<size_t>(std::count(c.expected.begin(), c.expected.end(), '\n'));
        EXPECT_EQ(waitForFile(out, lines), c.expected);
    }
    unsetenv("QUENDRIX_EVENT");
}

// The door's environment goes on; QUENDRIX_ANSWER_URL and QUENDRIX_BUSY_URL are the door's
// links or nothing, never ones the door itself was started with.
TEST_F(PageAlertTest, GetsTheDoorsEnvironmentWithItsOwnLinks)
{
    setenv("QUENDRIX_ANSWER_URL", "http://stale.example/door/1", 1);
    setenv("QUENDRIX_BUSY_URL", "http://stale.example/door/1/busy/0", 1);
    setenv("QUENDRIX_ALERT_TEST_KEPT", "kept", 1);
    struct Case {
        std::string url;
        host::PageCodes codes;
        std::string expected;
    };
    const std::string door = "https://bbs.example.org:8023/door/42";
    for (const Case& run : {Case{door, {}, "[" + door + "] [unset] [kept]\n"},
                            Case{door, {"a1", "b2"}, "[" + door + "#answer=a1] [" + door + "/busy/b2] [kept]\n"},
                            Case{"", {"a1", "b2"}, "[unset] [unset] [kept]\n"}}) {
        const std::string out = temp.file("env");
        std::filesystem::remove(out);
        host::PageAlert alert(
            script("alert", "echo \"[${QUENDRIX_ANSWER_URL-unset}] [${QUENDRIX_BUSY_URL-unset}] "
                            "[$QUENDRIX_ALERT_TEST_KEPT]\" > " + out + "\n"),
            run.url);
        ASSERT_TRUE(alert.start(report, run.codes));
        EXPECT_EQ(waitForFile(out, 1), run.expected);
    }
    unsetenv("QUENDRIX_ANSWER_URL");
    unsetenv("QUENDRIX_BUSY_URL");
    unsetenv("QUENDRIX_ALERT_TEST_KEPT");
}

TEST_F(PageAlertTest, GetsNoneOfTheDoorsDescriptorsAndDiscardedStdio)
{
    int lineLike[2] = {-1, -1};
    ASSERT_EQ(pipe(lineLike), 0);  // inheritable, as a BBS's caller socket may be
    const std::string out = temp.file("fds");
    host::PageAlert alert(script("alert", "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                          "ls -l /proc/$$/fd > " + out + ".list\n"
                                          "echo \"$fds\" > " + out + "\n"),
                          "");
    ASSERT_TRUE(alert.start(report));
    EXPECT_EQ(waitForFile(out, 3), "/dev/null\n/dev/null\n/dev/null\n");
    std::string listed = waitForFile(out + ".list", 4);
    EXPECT_EQ(listed.find("pipe:"), std::string::npos) << listed;
    close(lineLike[0]);
    close(lineLike[1]);
}

TEST_F(PageAlertTest, WritesItsErrorsOnTheDescriptorItIsGiven)
{
    const std::string errors = temp.file("errors");
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string out = temp.file("done");
    host::PageAlert alert(script("alert", "echo 'alert: no answer' >&2\necho done > " + out + "\n"), "", fd);
    ASSERT_TRUE(alert.start(report));
    ASSERT_EQ(waitForFile(out, 1), "done\n");
    EXPECT_EQ(waitForFile(errors, 1), "alert: no answer\n");
}

TEST_F(PageAlertTest, AMissingProgramIsRefusedAtOnce)
{
    host::PageAlert alert(temp.file("no-such-program"), "");
    EXPECT_FALSE(alert.start(report));
    EXPECT_TRUE(alert.running().empty());
    host::PageAlert bare("quendrix-no-such-alert-program", "");
    EXPECT_FALSE(bare.start(report));
}

TEST_F(PageAlertTest, AHangingProgramIsLeftRunningAndReapedOnceItEnds)
{
    host::PageAlert alert(script("alert", "exec sleep 30\n"), "");
    ASSERT_TRUE(alert.start(report));
    ASSERT_EQ(alert.running().size(), 1u);
    const pid_t pid = alert.running()[0];
    alert.reap();
    EXPECT_EQ(alert.running().size(), 1u) << "still running, and not waited for";
    EXPECT_NE(getsid(pid), getsid(0)) << "in a session of its own";
    kill(pid, SIGKILL);
    EXPECT_TRUE(waitUntilAllEnded(alert));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "reaped, no zombie left";
}

TEST_F(PageAlertTest, AFailingProgramIsReapedWithoutFuss)
{
    host::PageAlert alert(script("alert", "exit 3\n"), "");
    ASSERT_TRUE(alert.start(report));
    EXPECT_TRUE(waitUntilAllEnded(alert));
}

TEST_F(PageAlertTest, NoticesStartTheAlertOncePerPage)
{
    const std::string out = temp.file("runs");
    host::PageAlert alert(script("alert", "echo \"$1\" >> " + out + "\n"), "");
    host::CallNotices notices(nullptr, &alert);
    notices.callChanged({3, "ANNA", pc::CallState::WaitingForReason, "", ""});
    notices.callChanged({3, "ANNA", pc::CallState::Paging, "why", ""});
    notices.callChanged({3, "ANNA", pc::CallState::Paging, "why", ""});
    notices.callChanged({3, "ANNA", pc::CallState::InChat, "why", ""});
    EXPECT_EQ(waitForFile(out, 1), "3\n");
    // Every run that was started has ended: the file holds all they wrote.
    ASSERT_TRUE(waitUntilAllEnded(alert));
    EXPECT_EQ(waitForFile(out, 1), "3\n") << "one run only";
}

// The links carry fresh codes for each page, two apart, the answer's in its fragment, which no
// server sees; a message comes after its page and gets no Busy link.
TEST_F(PageAlertTest, EachPagesLinksCarryFreshCodes)
{
    const std::string out = temp.file("urls");
    host::PageAlert alert(script("alert", "echo \"$QUENDRIX_EVENT ${QUENDRIX_ANSWER_URL-} ${QUENDRIX_BUSY_URL-}\" >> " +
                                              out + "\n"),
                          "https://bbs.example.org:8023/door/42");
    host::CallNotices notices(nullptr, &alert);
    for (int page = 0; page < 2; ++page) {
        notices.callChanged({3, "ANNA", pc::CallState::Paging, "why", ""});
        ASSERT_TRUE(waitUntilAllEnded(alert));  // one line after the other
        notices.callChanged({3, "ANNA", pc::CallState::WaitingForReason, "", ""});
    }
    notices.callChanged({3, "ANNA", pc::CallState::MessageLeft, "why", "call me"});
    ASSERT_TRUE(waitUntilAllEnded(alert));
    std::istringstream lines(waitForFile(out, 3));
    const std::string door = "https://bbs.example.org:8023/door/42";
    std::vector<std::string> codes;
    for (int page = 0; page < 2; ++page) {
        std::string event, answer, busy;
        lines >> event >> answer >> busy;
        EXPECT_EQ(event, "page");
        for (const auto& [url, prefix] : {std::pair{answer, door + "#answer="}, std::pair{busy, door + "/busy/"}}) {
            ASSERT_TRUE(url.starts_with(prefix)) << url;
            EXPECT_EQ(url.size() - prefix.size(), 32u) << url;
            EXPECT_EQ(url.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos) << url;
            codes.push_back(url.substr(prefix.size()));
        }
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end()) << "four codes, each its own";
    std::string rest;
    std::getline(lines >> std::ws, rest);
    EXPECT_EQ(rest, "message " + door + " ") << "the message's link answers nothing; no Busy";
}

}  // namespace
