// The command table of both panes and the commands: the ends, cls, photo, tag, movie,
// upload and the shell.
#include <string>
#include <vector>

#include "app/commands.h"
#include "door/io/key_input.h"
#include "tests/app/app_fixture.h"

namespace {

// Records what the door asked the machine to run; the program writes its console output and
// ends as the test says.
struct RecordingRunner : pc::ProcessRunner {
    pc::ProgramResult run(const std::string& program, const std::vector<std::string>& args, pc::Line* relay,
                          pc::ProgramConsole& console) override
    {
        runs.push_back({program, args});
        relayed = relay;
        console.write(output);
        return result;
    }
    pc::ProgramResult runShell(pc::Line* caller) override
    {
        ++shells;
        relayed = caller;
        return {};
    }
    struct Run {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Run> runs;
    pc::Line* relayed = nullptr;
    int shells = 0;
    std::string output;
    pc::ProgramResult result;
};

int paneLeft(PaneSide side) { return side == PaneSide::Sysop ? SYSOP_PANE_LEFT : CALLER_PANE_LEFT; }

struct EndCase {
    const char* name;
    PaneSide side;
    const char* command;
    bool callerMayQuit;
    bool signsOff;
};

const EndCase END_CASES[] = {
    {"CallerQuitWhenAllowed", PaneSide::Caller, "quit", true, true},
    {"CallerQuitWhenNotAllowed", PaneSide::Caller, "quit", false, false},
    {"CallerExit", PaneSide::Caller, "exit", true, false},
    {"SysopQuit", PaneSide::Sysop, "quit", false, true},
    {"SysopQuitInCapitals", PaneSide::Sysop, "QUIT", false, false},
    {"SysopExit", PaneSide::Sysop, "exit", false, true},
    {"SysopGetOutOfHere", PaneSide::Sysop, "getoutofhere", false, true},
    {"SysopSpacedLetters", PaneSide::Sysop, "e x i t", false, true},
};

class EndCommandTest : public AppFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndCommandTest, SignsOffOnlyForItsPane)
{
    const EndCase& c = GetParam();
    chat.callerMayQuit = c.callerMayQuit;
    setCursor(c.side, paneLeft(c.side), 13);
    std::string typed = std::string("/") + c.command;
    int code = endCode([&] { type(c.side, typed + "\r"); });
    if (c.signsOff) {
        EXPECT_EQ(code, 0);
        EXPECT_NE(sent().find("\x1b[2J"), std::string::npos);
    } else {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(cells(paneLeft(c.side), 13, static_cast<int>(typed.size())), typed);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, EndCommandTest, ::testing::ValuesIn(END_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

class ClsTest : public AppFixture, public ::testing::WithParamInterface<PaneSide> {};

TEST_P(ClsTest, ClearsOnlyThePaneItWasTypedIn)
{
    PaneSide side = GetParam();
    for (int row = 12; row <= 21; ++row) {
        place(3, row, std::string(36, 's'));
        place(42, row, std::string(37, 'c'));
    }
    setCursor(side, paneLeft(side), 20);
    place(paneLeft(side), 20, "/cls" + std::string(side == PaneSide::Sysop ? 32 : 33, ' '));
    type(side, "\r");
    const int clearedLeft = paneLeft(side);
    const int keptLeft = side == PaneSide::Sysop ? CALLER_PANE_LEFT : SYSOP_PANE_LEFT;
    const int clearedWidth = side == PaneSide::Sysop ? 36 : 37;
    const int keptWidth = side == PaneSide::Sysop ? 37 : 36;
    for (int row = 12; row <= 21; ++row) {
        EXPECT_EQ(cells(clearedLeft, row, clearedWidth), std::string(static_cast<size_t>(clearedWidth), ' ')) << row;
        EXPECT_EQ(cells(keptLeft, row, keptWidth), std::string(static_cast<size_t>(keptWidth), side == PaneSide::Sysop ? 'c' : 's')) << row;
    }
    EXPECT_EQ(cursor(side), std::make_pair(clearedLeft, 12));
}

INSTANTIATE_TEST_SUITE_P(Commands, ClsTest, ::testing::Values(PaneSide::Sysop, PaneSide::Caller),
                         [](const auto& test) { return test.param == PaneSide::Sysop ? "Sysop" : "Caller"; });

struct TaglineCase {
    std::string tagline;
    int column;
};

class TaglineTest : public AppFixture, public ::testing::WithParamInterface<TaglineCase> {};

TEST_P(TaglineTest, CentredOnRow23InCyan)
{
    const TaglineCase& c = GetParam();
    place(1, 23, std::string(80, 'o'));
    chat.taglines[0] = c.tagline;
    chat.taglineCount = 1;
    showTagline(door, chat);
    EXPECT_EQ(screenRow(23), std::string(static_cast<size_t>(c.column - 1), ' ') + c.tagline);
    EXPECT_EQ(attributeAt(c.column, 23), 0x03);
    EXPECT_EQ(door.screen.currentForeground, 7);
}

INSTANTIATE_TEST_SUITE_P(Commands, TaglineTest,
                         ::testing::Values(TaglineCase{"ABCD", 38}, TaglineCase{"ABCDE", 38}, TaglineCase{std::string(79, 't'), 1},
                                           TaglineCase{std::string(80, 't'), 1}),
                         [](const auto& test) { return "Length" + std::to_string(test.param.tagline.size()); });

using CommandTest = AppFixture;

TEST_F(CommandTest, PhotoClearsThePhotoAreaAndShowsTheFile)
{
    machine.writeFile("PH/ONE.ANS", "PIC");
    chat.photoDir = "PH\\";
    chat.photoNames[0] = "ONE.ANS";
    chat.photoCount = 1;
    for (int row = 1; row <= 11; ++row) place(40, row, std::string(41, 'x'));
    setCursor(PaneSide::Caller, 50, 15);
    showPhoto(door, chat);
    EXPECT_EQ(screenRow(1), std::string(39, ' ') + "xxxxx");
    EXPECT_EQ(screenRow(10), std::string(39, ' ') + "xxxxxPIC");
    EXPECT_EQ(cells(40, 11, 41), std::string(41, 'x'));
    EXPECT_EQ(consoleWhereX(door), 50);
    EXPECT_EQ(consoleWhereY(door), 15);
}

TEST_F(CommandTest, PhotoWithoutPhotosReportsTheDirectoryMissing)
{
    chat.photoDir = "PH\\";
    showPhoto(door, chat);
    EXPECT_NE(sent().find("File PH\\ missing - please inform sysop"), std::string::npos);
}

TEST_F(CommandTest, MovieShowsEveryPhotoAndKey255DoesNotEndTheChat)
{
    for (const char* name : {"A", "B", "C"}) {
        machine.writeFile(std::string("PH/") + name + ".ANS", std::string(3, name[0]));
        chat.photoNames[chat.photoCount++] = std::string(name) + ".ANS";
    }
    chat.photoDir = "PH\\";
    sysop.type("/movie\r\xff\xff\xffz\xff");
    EXPECT_EQ(endCode([&] { chatLoop(door, chat); }), 0);
    std::string remote = sent();
    size_t a = remote.find("AAA");
    size_t b = remote.find("BBB");
    size_t c = remote.find("CCC");
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(cells(3, 14, 2), "z\xff");
}

TEST_F(CommandTest, ResetRedrawsTheChatScreenWithBothCursorsAtTheirStart)
{
    machine.writeFile("CHAT.ANS", "SCREEN");
    setCursor(PaneSide::Sysop, 3, 18);
    setCursor(PaneSide::Caller, 60, 19);
    type(PaneSide::Sysop, "/reset\r");
    EXPECT_NE(sent().find("SCREEN"), std::string::npos);
    EXPECT_EQ(cursor(PaneSide::Sysop), std::make_pair(3, 13));
    EXPECT_EQ(cursor(PaneSide::Caller), std::make_pair(42, 12));
}

TEST_F(CommandTest, UploadRunsTheProgramOnTheNameTheSysopTyped)
{
    RecordingRunner runner;
    machine.pc.attachRunner(&runner);
    machine.writeFile("QSZ", "");
    chat.uploadProgram = "QSZ";
    door.port.callerPort = 2;
    // Neither the caller's typing nor an answer left in the type-ahead may name the file.
    door.keys.typeAhead = "SECRET.DAT";
    line.pushCallerBytes("EVIL.ZIP\r");
    sysop.type("FILX\bE.ZIP\r");
    sendFileToCaller(door, chat);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].program, machine.pathOf("QSZ"));
    EXPECT_EQ(runner.runs[0].args, (std::vector<std::string>{"port", "2", "sz", "FILE.ZIP"}));
    EXPECT_EQ(runner.relayed, &line);
    EXPECT_EQ(door.keys.typeAhead, "SECRET.DAT");
    // The caller's keys that ended the wait are typed into his pane of the redrawn screen.
    EXPECT_EQ(cells(42, 12, 8), "EVIL.ZIP");
    EXPECT_EQ(chat.callerRow, 13);
    std::string remote = sent();
    EXPECT_NE(remote.find("FILX\b \bE.ZIP\r\n"), std::string::npos);
    EXPECT_EQ(remote.find("UPL0AD"), std::string::npos);
    EXPECT_EQ(remote.find("Give file"), std::string::npos);
}

// The sysop's screen as it stood while the door waited for the key back to the chat.
class ScreenAtTheWait : public pc::View {
public:
    explicit ScreenAtTheWait(PacedKeys& keys) : keys_(keys) {}
    // A row (1-based) without its trailing blanks.
    std::string row(int number) const
    {
        return screenRowText(shown_, number);
    }
    void present(const pc::VideoState& video, bool scrollLock) override
    {
        if (!seen_ && screenRowText(video, video.cursorRow + 1).starts_with(PROMPT)) {
            shown_ = video;
            seen_ = true;
        }
        keys_.present(video, scrollLock);
    }
    void readKeys(pc::Keyboard& keyboard) override { keys_.readKeys(keyboard); }
    pc::WaitHandle waitHandle() const override { return {}; }
    void tone(uint16_t hz) override { keys_.tone(hz); }
    void stepAside() override {}
    void comeBack() override {}
    void restore() override {}

    static constexpr std::string_view PROMPT = "Press a key to return to the chat.";

private:
    PacedKeys& keys_;
    pc::VideoState shown_;
    bool seen_ = false;
};

class UploadTest : public AppFixture {
protected:
    UploadTest()
    {
        machine.pc.attachView(&screen);
        machine.pc.attachRunner(&runner);
        chat.uploadProgram = "QSZ";
        door.port.callerPort = 1;
    }
    RecordingRunner runner;
    ScreenAtTheWait screen{sysop};
};

TEST_F(UploadTest, ShowsTheProgramsOutputFromRow11ToTheSysopOnly)
{
    machine.writeFile("QSZ", "");
    // A bell would wait while the program runs, and other controls draw nothing either.
    runner.output = "Sending: F.ZIP\r\n\aBytes\x1b Sent: 10\r";
    sysop.type("F.ZIP\rk");
    sendFileToCaller(door, chat);
    EXPECT_EQ(screen.row(11), "Sending: F.ZIP");
    EXPECT_EQ(screen.row(12), "Bytes Sent: 10");  // its last progress stays in sight
    EXPECT_EQ(screen.row(13), ScreenAtTheWait::PROMPT);
    EXPECT_EQ(sysop.tonesStarted(), 0);
    EXPECT_EQ(sent().find("Sending"), std::string::npos);
    EXPECT_EQ(sent().find("Bytes"), std::string::npos);
    EXPECT_EQ(sent().find("Press a key"), std::string::npos);
}

struct UploadEndCase {
    const char* name;
    bool programExists;
    pc::ProgramResult result;
    const char* notice;  // on row 11, the prompt below it; none: the prompt on row 11
};

class UploadEndTest : public UploadTest, public ::testing::WithParamInterface<UploadEndCase> {};

TEST_P(UploadEndTest, TellsTheSysopWhenTheProgramDidNotEndWell)
{
    const UploadEndCase& c = GetParam();
    if (c.programExists) machine.writeFile("QSZ", "");
    runner.result = c.result;
    sysop.type("F.ZIP\rk");
    sendFileToCaller(door, chat);
    int promptRow = 11;
    if (c.notice[0] != '\0') {
        EXPECT_EQ(screen.row(promptRow++), c.notice);
    }
    EXPECT_EQ(screen.row(promptRow), ScreenAtTheWait::PROMPT);
    EXPECT_EQ(sent().find(ScreenAtTheWait::PROMPT), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UploadEndTest,
    ::testing::Values(UploadEndCase{"EndedWell", true, {}, ""},
                      UploadEndCase{"ExitCode", true, {0, 128, false}, "Upload program ended with exit code 128."},
                      UploadEndCase{"Stopped", true, {0, 0, true}, "Upload program was stopped."},
                      UploadEndCase{"Missing", false, {}, "Upload program QSZ could not be run: DOS error 2."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CommandTest, DosRunsTheShellAfterTheNoticeAndRedraws)
{
    RecordingRunner runner;
    machine.pc.attachRunner(&runner);
    chat.shellNotice = "Back soon";
    setCursor(PaneSide::Sysop, 9, 19);
    type(PaneSide::Caller, "/dos\r");
    EXPECT_EQ(runner.shells, 0);
    dosShell(door, chat);
    EXPECT_EQ(runner.shells, 1);
    EXPECT_EQ(runner.relayed, &line);  // its carrier watched while the shell runs
    EXPECT_NE(sent().find("\x1b[24;1f\r\x1b[24;1f" "Back soon"), std::string::npos);
    EXPECT_EQ(cursor(PaneSide::Sysop), std::make_pair(3, 13));
}

TEST_F(CommandTest, DosWithoutMemoryTellsTheSysopAndWaitsForAKey)
{
    sysop.type("k");
    dosShell(door, chat);  // no runner: the machine has no memory to run the shell
    EXPECT_EQ(screenRow(1), "Darn! N0T enough memory to shell to D0S ;-(");
    EXPECT_EQ(sent().find("Darn!"), std::string::npos);
    // The key that ended the wait is typed into the redrawn sysop pane.
    EXPECT_TRUE(sysop.done());
    EXPECT_EQ(cells(3, 13, 1), "k");
}

}  // namespace
