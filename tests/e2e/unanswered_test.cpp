// Every page gets an answer, as a caller of the real door sees it: a console's reply on the page
// screen while it rings, a decline followed by the caller's message (kept, and handed to the
// alert with QUENDRIX_EVENT=message), a second page inside the cooldown, a page outside the
// sysop's hours, and wrong settings.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "common/attach_protocol.h"
#include "common/door_connection.h"
#include "common/door_registry.h"
#include "tests/e2e/door_steps.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int REPLY_ROW = 19;

// The door's socket console, found in its directory of doors, as a console connects to it.
class ConsoleConnection {
public:
    explicit ConsoleConnection(const std::filesystem::path& doors)
    {
        for (int i = 0; i < 500 && fd_ < 0; ++i) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(doors, ignored)) {
                if (entry.path().extension() != ".sock") continue;
                std::string error;
                fd_ = host::connectToDoor(entry.path().string(), error);
                info_ = entry.path();
                info_.replace_extension(".info");
            }
            if (fd_ < 0) usleep(10000);
        }
    }
    ~ConsoleConnection()
    {
        if (fd_ >= 0) close(fd_);
    }
    ConsoleConnection(const ConsoleConnection&) = delete;
    ConsoleConnection& operator=(const ConsoleConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool reply(std::string_view utf8, bool decline)
    {
        std::string bytes;
        host::appendMessage(bytes, host::AttachMessageType::Reply, host::encodeReply(utf8, decline));
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    const std::filesystem::path& infoPath() const { return info_; }

private:
    int fd_ = -1;
    std::filesystem::path info_;
};

int litCells(const VtScreen& screen)
{
    int lit = 0;
    for (int column = 4; column <= 77; ++column) lit += screen.foreground(column, 17) == 10 ? 1 : 0;
    return lit;
}

// An alert that keeps each run's event, argument count and arguments in a file of its own.
void writeRecordingAlert(DoorDirectory& directory, const std::filesystem::path& out)
{
    directory.write("alert", "#!/bin/sh\n{ printf '%s %s\\n' \"$QUENDRIX_EVENT\" \"$#\"; printf '[%s]\\n' \"$@\"; } > " +
                                 out.string() + ".$QUENDRIX_EVENT.new && mv " + out.string() + ".$QUENDRIX_EVENT.new " +
                                 out.string() + ".$QUENDRIX_EVENT\n");
    directory.makeExecutable("alert");
}

class UnansweredCall : public ::testing::Test {
protected:
    DoorOptions options()
    {
        return DoorOptions{}.with("XDG_RUNTIME_DIR", runtime.path()).with("XDG_STATE_HOME", state.path());
    }
    std::filesystem::path doors() const { return std::filesystem::path(runtime.path()) / "quendrix"; }

    test_support::TempDir runtime;
    test_support::TempDir state;
    DoorDirectory directory;
};

TEST_F(UnansweredCall, AReplyShowsOnTheCallersPageScreenWhileTheLightRunsOn)
{
    DoorProcess door(directory, options().withLineOptions(",utf8"));
    ASSERT_TRUE(startPage(door)) << door.sysopScreen().dump();
    ConsoleConnection console(doors());
    ASSERT_TRUE(console.connected());
    ASSERT_TRUE(console.reply("Back in 5 minutes \xE2\x99\xA5 \x1b[2J", false));
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().rowText(REPLY_ROW).find("Back in 5") != std::string::npos; }));
    const int litWhenShown = litCells(door.callerScreen());
    EXPECT_LT(litWhenShown, 74) << "shown while the page rings";
    EXPECT_EQ(door.callerScreen().rowText(REPLY_ROW), "   Back in 5 minutes ?  [2J") << "the caller's charset, no control";
    EXPECT_TRUE(door.waitFor([&] { return door.sysopScreen().rowText(REPLY_ROW) == "   Back in 5 minutes ?  [2J"; }))
        << "the sysop's screen shows it too: " << door.sysopScreen().dump();
    EXPECT_TRUE(door.waitFor([&] { return litCells(door.callerScreen()) > litWhenShown + 3; })) << "the page goes on";
    EXPECT_FALSE(door.callerScreen().contains(fixture::CHAT_TITLE));
    door.typeSysop("H");
    EXPECT_TRUE(chatShown(door)) << "the sysop may still answer";
}

TEST_F(UnansweredCall, ADeclineEndsThePageAndTheCallersMessageReachesTheFileAndTheAlert)
{
    const std::filesystem::path alerted = std::filesystem::path(state.path()) / "alerted";
    writeRecordingAlert(directory, alerted);
    DoorProcess door(directory, options()
                                    .with("QUENDRIX_UNANSWERED", "message")
                                    .with("QUENDRIX_PAGE_ALERT", (directory.path() / "alert").string()));
    ASSERT_TRUE(startPage(door, "Printer on fire")) << door.sysopScreen().dump();
    ConsoleConnection console(doors());
    ASSERT_TRUE(console.connected());
    ASSERT_TRUE(console.reply(host::DECLINE_REPLY, true));
    ASSERT_TRUE(door.waitForCaller("Leave the sysop a message")) << door.callerScreen().dump();
    EXPECT_TRUE(door.callerScreen().contains("The sysop cannot come to the chat now."));
    const auto declined = door.callerScreenBefore("\x1b[2J");
    EXPECT_NE(declined->rowText(REPLY_ROW).find("Not now: leave a message"), std::string::npos) << declined->dump();
    EXPECT_LT(litCells(*declined), 74) << "the light stopped";
    door.typeCaller("Call me back; $(touch PWNED)\r");
    door.typeCaller("at nine `id`\r\r");
    ASSERT_TRUE(door.waitForCaller("Thank you: the sysop will get your message."));
    host::DoorInfo info;
    EXPECT_TRUE(door.waitFor([&] { return host::readDoorInfo(console.infoPath(), info) && info.state == "message left"; }));
    EXPECT_EQ(info.message, "Call me back\n $(touch PWNED)\nat nine `id`") << "a ';' splits the line, as in the reason";
    EXPECT_EQ(door.waitExit(), 0);

    const std::string kept = directory.read("MESSAGES.TXT");
    EXPECT_NE(kept.find("  node 1  JANE DOE\r\nReason: Printer on fire\r\n  Call me back\r\n   $(touch PWNED)\r\n"
                        "  at nine `id`\r\n"),
              std::string::npos)
        << kept;
    EXPECT_EQ(DoorDirectory::readFile(alerted.string() + ".page"), "page 3\n[1]\n[JANE DOE]\n[Printer on fire]\n");
    EXPECT_TRUE(door.waitFor([&] { return std::filesystem::exists(alerted.string() + ".message"); }));
    EXPECT_EQ(DoorDirectory::readFile(alerted.string() + ".message"),
              "message 4\n[1]\n[JANE DOE]\n[Printer on fire]\n[Call me back\n $(touch PWNED)\nat nine `id`]\n");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "PWNED"));
}

TEST_F(UnansweredCall, ASecondPageInsideTheCooldownPagesNoOne)
{
    const std::filesystem::path alerted = std::filesystem::path(state.path()) / "alerted";
    writeRecordingAlert(directory, alerted);
    DoorOptions settings = options()
                               .with("QUENDRIX_PAGE_COOLDOWN", "5")
                               .with("QUENDRIX_PAGE_ALERT", (directory.path() / "alert").string());
    {
        DoorProcess first(directory, settings);
        ASSERT_TRUE(startPage(first, "First page")) << first.sysopScreen().dump();
        ASSERT_TRUE(first.waitFor([&] { return std::filesystem::exists(alerted.string() + ".page"); }));
        first.typeCaller("x");
        EXPECT_EQ(first.waitExit(), 0);
    }
    std::filesystem::remove(alerted.string() + ".page");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(state.path()) / "quendrix" / "page-times"));
    DoorProcess second(directory, settings);
    ASSERT_TRUE(reachReasonPrompt(second));
    second.typeCaller("Second page\r");
    ASSERT_TRUE(second.waitForCaller("You paged the sysop a short while ago: you may page again in "));
    EXPECT_TRUE(second.callerScreen().contains("in 5 minutes.") || second.callerScreen().contains("in 4 minutes."))
        << second.callerScreen().dump();
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_EQ(second.sysopBytes().find("PAGiNG"), std::string::npos) << "the sysop was not paged";
    EXPECT_FALSE(std::filesystem::exists(alerted.string() + ".page")) << "nor alerted";
    EXPECT_NE(directory.read("PAGE.LOG").find("Second page"), std::string::npos) << "every reason is logged";
}

TEST_F(UnansweredCall, APageOutsideTheHoursIsToldThemAndLeavesAMessage)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char hours[32];
    // A span that starts two hours from now and lasts one: now is outside it.
    std::snprintf(hours, sizeof hours, "%02d:00-%02d:00", (local.tm_hour + 2) % 24, (local.tm_hour + 3) % 24);
    DoorProcess door(directory, options().with("QUENDRIX_PAGE_HOURS", hours).with("QUENDRIX_UNANSWERED", "message"));
    ASSERT_TRUE(reachReasonPrompt(door));
    door.typeCaller("After hours\r");
    ASSERT_TRUE(door.waitForCaller("The sysop takes pages " + std::string(hours) + " (the board's time)."))
        << door.callerScreen().dump();
    ASSERT_TRUE(door.waitForCaller("Leave the sysop a message"));
    door.typeCaller("see you tomorrow\r\r");
    ASSERT_TRUE(door.waitForCaller("Thank you: the sysop will get your message."));
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_EQ(door.sysopBytes().find("PAGiNG"), std::string::npos) << "the sysop was not paged";
    EXPECT_EQ(door.sysopScreen().bells(), 0);
    EXPECT_NE(directory.read("MESSAGES.TXT").find("  see you tomorrow\r\n"), std::string::npos);
}

struct WrongSetting {
    const char* name;
    const char* variable;
    const char* value;
    const char* said;
};

class WrongPageSetting : public UnansweredCall, public ::testing::WithParamInterface<WrongSetting> {};

TEST_P(WrongPageSetting, EndsTheStartWithALineThatNamesIt)
{
    const WrongSetting& c = GetParam();
    DoorProcess door(directory, options().with(c.variable, c.value));
    EXPECT_EQ(door.waitExit(), 1);
    EXPECT_NE(door.stderrText().find(c.said), std::string::npos) << door.stderrText();
    EXPECT_FALSE(door.callerScreen().contains(fixture::PAGE_TITLE));
}

INSTANTIATE_TEST_SUITE_P(
    Page, WrongPageSetting,
    ::testing::Values(WrongSetting{"Cooldown", "QUENDRIX_PAGE_COOLDOWN", "0",
                                   "QUENDRIX_PAGE_COOLDOWN=0: expected minutes, 1 to 1440"},
                      WrongSetting{"Hours", "QUENDRIX_PAGE_HOURS", "9-17",
                                   "QUENDRIX_PAGE_HOURS=9-17: \"9-17\" is not a span of local time"},
                      WrongSetting{"Unanswered", "QUENDRIX_UNANSWERED", "mail",
                                   "QUENDRIX_UNANSWERED=mail: expected message or tell"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
