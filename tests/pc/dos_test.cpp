// DOS register services, the multitasker answers, program execution and the exit chain.
#include <gtest/gtest.h>

#include "tests/pc/fake_view.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

// Calls the machine's DOS and multitasker services as a door would, by loading registers, raising
// an interrupt and reading the registers that come back. Program execution is tested with a fake
// view and a fake runner attached to the machine; both write to one shared log, so the order of
// their calls can be compared. A program's end travels as a thrown ProgramEnd, which the exit
// handlers may throw again to change the code.
pc::Registers call(pc::Pc& pc, uint8_t number, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0)
{
    pc::Registers regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.dx = dx;
    pc.intr(number, regs);
    return regs;
}

TEST(DosClockTest, TimeAndDateFollowTheClockAcrossMidnight)
{
    TestPc machine;
    machine.clock.setLocalTime(pc::LocalTime{1995, 5, 3, 0, 23, 59, 59, 50});
    pc::Registers time = call(machine.pc, 0x21, 0x2C00);
    EXPECT_EQ(time.cx, 0x173B);  // 23:59
    EXPECT_EQ(time.dx, 0x3B32);  // 59.50
    pc::Registers date = call(machine.pc, 0x21, 0x2A00);
    EXPECT_EQ(date.cx, 1995);
    EXPECT_EQ(date.dx, 0x0503);
    EXPECT_EQ(date.al(), 3);  // Wednesday

    // 600 ms after 23:59:59.50 it is 00:00:00.10, so DX holds 0 seconds and 0x0A hundredths, and
    // both the date and the weekday move on by one.
    machine.pc.delay(600);
    time = call(machine.pc, 0x21, 0x2C00);
    EXPECT_EQ(time.cx, 0x0000);
    EXPECT_EQ(time.dx, 0x000A);
    date = call(machine.pc, 0x21, 0x2A00);
    EXPECT_EQ(date.dx, 0x0504);
    EXPECT_EQ(date.al(), 4);
}

TEST(DosClockTest, LeapDayAndYearEnd)
{
    TestPc machine;
    // One hundredth before midnight, so the 10'000 microseconds added next just reach the new day.
    // The year 2000 is divisible by 400 and has a 29 February: 0x02 and 0x1D.
    machine.clock.setLocalTime(pc::LocalTime{2000, 2, 28, 0, 23, 59, 59, 99});
    machine.clock.advance(10'000);
    EXPECT_EQ(call(machine.pc, 0x21, 0x2A00).dx, 0x021D);  // 29 February
    machine.clock.setLocalTime(pc::LocalTime{1999, 12, 31, 0, 23, 59, 59, 99});
    machine.clock.advance(10'000);
    const pc::Registers date = call(machine.pc, 0x21, 0x2A00);
    EXPECT_EQ(date.cx, 2000);
    EXPECT_EQ(date.dx, 0x0101);
    EXPECT_EQ(date.al(), 6);  // Saturday
}

TEST(DosVersionTest, ReportsSixTwentyTwoUnlessSet)
{
    TestPc machine;
    pc::Registers version = call(machine.pc, 0x21, 0x3000);
    EXPECT_EQ(version.al(), 6);
    EXPECT_EQ(version.ah(), 22);
    pc::Registers trueVersion = call(machine.pc, 0x21, 0x3306);
    // This function returns the major version in BL and the minor in BH: 0x06 and 0x16, which is
    // 22.
    EXPECT_EQ(trueVersion.bx, 0x1606);
    machine.pc.setDosVersion(4, 1);
    version = call(machine.pc, 0x21, 0x3000);
    EXPECT_EQ(version.ax, 0x0104);
}

TEST(MultitaskerTest, NeitherDesqviewNorWindowsAnswers)
{
    TestPc machine;
    // CX and DX spell "DESQ", DESQview's check hidden in the set-date function. Plain DOS sees an
    // impossible date and answers 0xFF.
    EXPECT_EQ(call(machine.pc, 0x21, 0x2B01, 0x4445, 0x5351).al(), 0xFF);
    EXPECT_EQ(call(machine.pc, 0x2F, 0x1600).al(), 0x00);
}

TEST(MultitaskerTest, IdleCallsGiveTheSliceAwayAndTheOthersDoNot)
{
    struct Case {
        uint8_t number;
        uint16_t ax;
        bool idles;
    };
    // The last two share AH = 10h with the pause call, so the service has to look at AL as well
    // before it sleeps.
    for (const Case& c : {Case{0x28, 0x0000, true}, Case{0x2F, 0x1680, true}, Case{0x15, 0x1000, true},
                          Case{0x15, 0x101A, false}, Case{0x15, 0x1025, false}}) {
        // A new machine for each case starts the count of waits at zero.
        TestPc machine;
        const pc::Registers regs = call(machine.pc, c.number, c.ax);
        EXPECT_EQ(machine.clock.waitCalls(), c.idles ? 1u : 0u) << std::hex << int{c.number} << ' ' << c.ax;
        EXPECT_LE(machine.clock.nowUs(), 1'000'000u);
        if (c.ax == 0x1680) {
            EXPECT_EQ(regs.al(), 0);
        }
    }
}

TEST(ProgramEndTest, FunctionFourChThrowsTheCode)
{
    TestPc machine;
    // The service does not return to its caller: the exception leaves through intr, carrying AL as
    // the exit code.
    try {
        call(machine.pc, 0x21, 0x4C07);
        FAIL() << "no ProgramEnd";
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 7);
    }
    // Leaving by an exception must not keep interrupts off as they are inside a handler.
    EXPECT_TRUE(machine.pc.interruptFlag());
}

// An exit handler that notes its name, puts back the one it replaced and may end again.
struct ExitStep {
    pc::Pc* pc = nullptr;
    std::string name;
    std::vector<std::string>* log = nullptr;
    // A negative value lets the handler return normally; 0 or more is thrown as a new exit code.
    int endsWith = -1;
    pc::ExitProc saved;

    static void run(void* context)
    {
        auto& step = *static_cast<ExitStep*>(context);
        step.log->push_back(step.name);
        // The saved handler goes back before the possible throw; otherwise the chain would find
        // this same step installed again.
        step.pc->setExitProc(step.saved);
        if (step.endsWith >= 0) throw pc::ProgramEnd{step.endsWith};
    }
    // Links this step in front of the current handler. The machine keeps a pointer to the object,
    // so it must neither move nor go away while installed.
    void install()
    {
        saved = pc->exitProc();
        pc->setExitProc(pc::ExitProc{&run, this});
    }
};

TEST(ExitChainTest, LastInstalledRunsFirstAndAnEndInsideChangesTheCode)
{
    TestPc machine;
    std::vector<std::string> log;
    ExitStep first{&machine.pc, "first", &log, -1, {}};
    ExitStep second{&machine.pc, "second", &log, 3, {}};
    ExitStep third{&machine.pc, "third", &log, -1, {}};
    first.install();
    second.install();
    third.install();
    // The third step returns, the second throws 3 in place of the 0, and the first still runs: an
    // end inside the chain does not cut it short.
    EXPECT_EQ(machine.pc.runExitChain(0), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"third", "second", "first"}));
    // The first step saved an empty handler and put it back, so the chain is used up and the next
    // run returns its own code.
    EXPECT_FALSE(machine.pc.exitProc());
    EXPECT_EQ(machine.pc.runExitChain(9), 9);
}

// Starts nothing: it notes what it was asked to run and returns the result the test has set, after
// writing any output the test gave it to the console.
class RecordingRunner : public pc::ProcessRunner {
public:
    std::vector<std::string>* log = nullptr;
    std::string program;
    std::vector<std::string> args;
    pc::Line* relay = nullptr;

    pc::ProgramResult run(const std::string& path, const std::vector<std::string>& arguments, pc::Line* line,
                          pc::ProgramConsole& console) override
    {
        log->push_back("run");
        program = path;
        args = arguments;
        relay = line;
        if (!output.empty()) console.write(output);
        return result;
    }
    pc::ProgramResult runShell(pc::Line* caller) override
    {
        log->push_back("shell");
        relay = caller;
        return result;
    }
    std::string output;
    pc::ProgramResult result;
};

class ExecTest : public ::testing::Test {
protected:
    // The view and the runner get the same log, which makes the order between the two visible.
    void SetUp() override
    {
        view.log = &log;
        runner.log = &log;
        machine.pc.attachView(&view);
        machine.pc.attachRunner(&runner);
    }
    TestPc machine;
    std::vector<std::string> log;
    FakeView view;
    RecordingRunner runner;
};

TEST_F(ExecTest, CommandComInAnyDirectoryIsTheShellWithTheViewSteppingAside)
{
    ScriptedLine com1;
    machine.pc.attachLine(1, &com1);
    // No such file was written, so the name at the end of the path alone selects the shell.
    EXPECT_EQ(machine.pc.dosExec("D:\\DOS\\command.com", "/C DIR"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"stepAside", "shell", "comeBack"}));
    EXPECT_EQ(runner.relay, &com1);  // watched for the carrier while the shell runs
}

TEST_F(ExecTest, AProgramRunsWithTheTailsWordsOnTheCallersLine)
{
    // An empty file will do, since the fake runner never starts it; dosExec just has to find it.
    machine.writeFile("bin/sz", "");
    ScriptedLine com1;
    ScriptedLine com2;
    machine.pc.attachLine(1, &com1);
    machine.pc.attachLine(2, &com2);
    // DTR raised on COM2 marks it as the caller's line, although COM1 is attached too.
    machine.pc.outb(0x2F8 + pc::uart_reg::MCR, pc::uart_reg::MCR_DTR);
    EXPECT_EQ(machine.pc.dosExec("C:\\BIN\\SZ", "  -b\tFILE.ZIP  "), 0);
    EXPECT_EQ(log, std::vector<std::string>{"run"});
    // The runner gets the host's path with the case found on disk, not the DOS path in capitals.
    EXPECT_EQ(runner.program, machine.pathOf("bin/sz"));
    EXPECT_EQ(runner.args, (std::vector<std::string>{"-b", "FILE.ZIP"}));
    EXPECT_EQ(runner.relay, &com2);
}

TEST_F(ExecTest, WithoutDtrTheFirstLineIsTheCallers)
{
    machine.writeFile("sz", "");
    ScriptedLine com3;
    machine.pc.attachLine(3, &com3);
    EXPECT_EQ(machine.pc.dosExec("SZ", ""), 0);
    EXPECT_EQ(runner.relay, &com3);
}

TEST_F(ExecTest, AMissingProgramOrNoRunnerIsAnError)
{
    EXPECT_EQ(machine.pc.dosExec("C:\\NOWHERE.EXE", ""), pc::dos_error::FILE_NOT_FOUND);
    machine.pc.attachRunner(nullptr);
    // The shell needs no file, so this call gets as far as the missing runner and fails with a
    // different error.
    EXPECT_EQ(machine.pc.dosExec("COMMAND.COM", ""), pc::dos_error::NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(log.empty());
}

// What INT 29h was called with, and whether interrupts were off each time.
struct ConsoleOutputLog {
    std::string text;
    bool interruptsOn = false;
    pc::Pc* pc = nullptr;
    static void record(void* context, pc::Registers& regs)
    {
        auto& log = *static_cast<ConsoleOutputLog*>(context);
        log.text.push_back(static_cast<char>(regs.al()));
        // Once set, this stays set, so a single call with interrupts on is enough to fail the
        // test.
        log.interruptsOn = log.interruptsOn || log.pc->interruptFlag();
    }
};

TEST_F(ExecTest, AProgramsConsoleOutputGoesThroughInt29hWithInterruptsOffAndIsShown)
{
    machine.writeFile("sz", "");
    ConsoleOutputLog output{{}, false, &machine.pc};
    machine.pc.dosSetVector(0x29, {&ConsoleOutputLog::record, &output});
    EXPECT_EQ(machine.pc.dosExec("SZ", ""), 0);
    // A run without output shows the screen some number of times by itself; that number is the
    // base the run with output is compared with.
    const int presentsOfARun = view.presents;
    view.presents = 0;
    runner.output = "Sending\r\n";
    EXPECT_EQ(machine.pc.dosExec("SZ", ""), 0);
    EXPECT_EQ(output.text, "Sending\r\n");
    EXPECT_FALSE(output.interruptsOn);
    EXPECT_EQ(view.presents, presentsOfARun + 1);  // shown as soon as it was written
    EXPECT_TRUE(machine.pc.interruptFlag());
}

struct ReturnCase {
    const char* name;
    pc::ProgramResult result;
    uint16_t returnCode;  // AH the termination type, AL the exit code
};

class ReturnCodeTest : public ExecTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnCodeTest, Function4DhGivesTheLastProgramsEndOnce)
{
    machine.writeFile("sz", "");
    runner.result = GetParam().result;
    EXPECT_EQ(machine.pc.dosExec("SZ", ""), GetParam().result.error);
    EXPECT_EQ(call(machine.pc, 0x21, 0x4D00).ax, GetParam().returnCode);
    // Reading the code also clears it, so a second call gives 0 whatever the program returned.
    EXPECT_EQ(call(machine.pc, 0x21, 0x4D00).ax, 0);
}

// The exit code 128 stays in AL as 0x80, and a stopped program sets AH to 1. A program that did
// not run reports its error through dosExec and leaves the return code at 0.
INSTANTIATE_TEST_SUITE_P(Exec, ReturnCodeTest,
                         ::testing::Values(ReturnCase{"EndedWell", {0, 0, false}, 0x0000},
                                           ReturnCase{"ExitCode", {0, 128, false}, 0x0080},
                                           ReturnCase{"Stopped", {0, 0, true}, 0x0100},
                                           ReturnCase{"DidNotRun", {pc::dos_error::ACCESS_DENIED, 0, false}, 0x0000}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLineTest, ArgumentsAreSplitAtBlanksAsDosDoes)
{
    TestPc machine;
    // The arguments behave like one DOS command line: the blank inside the path splits it in two
    // and the empty argument disappears. A tab does not separate here, unlike in the tail given to
    // dosExec.
    machine.pc.setCommandLine({"/L", "C:\\BBS\\NODE 1", "", "/N3\t/L"});
    EXPECT_EQ(machine.pc.arguments(), (std::vector<std::string>{"/L", "C:\\BBS\\NODE", "1", "/N3\t/L"}));
}

}  // namespace
