// DOS: the register services of INT 21h, the idle and multiplex interrupts, vectors, the
// command line, program execution and the exit handler chain.
#include <cctype>

#include "pc/pc.h"

namespace pc {

namespace {
constexpr uint16_t INVALID_FUNCTION = 1;
constexpr uint8_t DATE_REFUSED = 0xFF;  // also what DESQview's absence looks like
constexpr uint8_t OEM_MICROSOFT = 0xFF;
constexpr uint8_t ENDED_BY_CTRL_BREAK = 1;  // 4Dh's termination type in AH

// The words of text between any of the separators.
std::vector<std::string> wordsOf(std::string_view text, std::string_view separators)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.find(text[i]) != std::string_view::npos) ++i;
        const size_t start = i;
        while (i < text.size() && separators.find(text[i]) == std::string_view::npos) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

bool isShell(std::string_view program)
{
    const size_t cut = program.find_last_of("\\/:");
    const std::string_view name = cut == std::string_view::npos ? program : program.substr(cut + 1);
    constexpr std::string_view SHELL = "COMMAND.COM";
    if (name.size() != SHELL.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != SHELL[i]) return false;
    }
    return true;
}
}  // namespace

void Pc::setCommandLine(std::vector<std::string> arguments)
{
    // DOS hands the program one command tail; it splits at blanks whatever the shell quoted.
    // A tab is part of a word: a BBS that put one there meant the word whole.
    dos_.arguments.clear();
    for (const std::string& argument : arguments) {
        for (std::string& word : wordsOf(argument, " ")) dos_.arguments.push_back(std::move(word));
    }
}

void Pc::dosService(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    switch (regs.ah()) {
    case 0x2A: {
        const LocalTime now = pc.timeOfDay();
        regs.setAl(now.dayOfWeek);
        regs.cx = now.year;
        regs.setDh(now.month);
        regs.setDl(now.day);
        break;
    }
    case 0x2B:  // the machine's date is the host's; setting it is refused
        regs.setAl(DATE_REFUSED);
        break;
    case 0x2C: {
        const LocalTime now = pc.timeOfDay();
        regs.setCh(now.hour);
        regs.setCl(now.minute);
        regs.setDh(now.second);
        regs.setDl(now.hundredths);
        break;
    }
    case 0x30:
        regs.setAl(pc.dos_.versionMajor);
        regs.setAh(pc.dos_.versionMinor);
        regs.setBh(OEM_MICROSOFT);
        regs.setBl(0);
        regs.cx = 0;
        break;
    case 0x33:
        if (regs.al() == 0x06) {
            regs.setBl(pc.dos_.versionMajor);
            regs.setBh(pc.dos_.versionMinor);
            regs.dx = 0;
        }
        break;
    case 0x4C:
        throw ProgramEnd{regs.al()};
    case 0x4D:  // given once, as DOS gives it
        regs.ax = pc.dos_.returnCode;
        pc.dos_.returnCode = 0;
        break;
    default:
        regs.ax = INVALID_FUNCTION;
        regs.carry = true;
        break;
    }
}

void Pc::dosIdleService(void* context, Registers&) { static_cast<Pc*>(context)->idleWithInterruptsOn(); }

void Pc::multiplexService(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    if (regs.ax == 0x1600) {
        regs.setAl(0);  // no enhanced-mode Windows
    } else if (regs.ax == 0x1680) {
        pc.idleWithInterruptsOn();
        regs.setAl(0);
    }
}

FarPointer Pc::dosGetVector(uint8_t number) const { return vectors_[number]; }

void Pc::dosSetVector(uint8_t number, FarPointer handler) { vectors_[number] = handler; }

Line* Pc::callerLine()
{
    Line* caller = nullptr;
    for (Uart16550& uart : uarts_) {
        if (!uart.line()) continue;
        if (!caller) caller = uart.line();
        if (uart.read(uart_reg::MCR, readClock()) & uart_reg::MCR_DTR) {
            caller = uart.line();
            break;
        }
    }
    updateIrqLines();
    return caller;
}

uint16_t Pc::dosExec(std::string_view program, std::string_view tail)
{
    dos_.returnCode = 0;
    if (!runner_) return dos_error::NOT_ENOUGH_MEMORY;
    // What the door wrote last (the shell notice) reaches the caller and the screen before
    // the program runs: the screen is not drawn while the shell has the terminal.
    serviceAttachments();
    ProgramResult result;
    if (isShell(program)) {
        if (view_) view_->stepAside();
        result = runner_->runShell(callerLine());
        if (view_) view_->comeBack();
    } else {
        std::string path;
        if (const uint16_t error = resolvePath(program, path, true)) return error;
        result = runner_->run(path, wordsOf(tail, " \t"), callerLine(), programScreen_);
    }
    if (result.error == dos_error::NONE) {
        dos_.returnCode = static_cast<uint16_t>((result.stopped ? ENDED_BY_CTRL_BREAK << 8 : 0) | result.exitCode);
    }
    return result.error;
}

void Pc::ProgramScreen::write(std::string_view text)
{
    // The program still runs: as in an interrupt handler, nothing here may end the door, and
    // no pending interrupt is delivered.
    const bool flag = pc.interruptFlag_;
    pc.interruptFlag_ = false;
    if (const FarPointer handler = pc.vectors_[0x29]) {
        for (char ch : text) {
            Registers regs;
            regs.setAl(static_cast<uint8_t>(ch));
            handler.code(handler.context, regs);
        }
    }
    if (pc.view_) pc.view_->present(pc.video_, pc.keyboard_.scrollLock());
    pc.interruptFlag_ = flag;
}

int Pc::runExitChain(int code)
{
    while (dos_.exitProc) {
        const ExitProc handler = dos_.exitProc;
        dos_.exitProc = ExitProc{};
        try {
            handler.code(handler.context);
        } catch (const ProgramEnd& end) {
            code = end.code;
        }
    }
    return code;
}

}  // namespace pc
