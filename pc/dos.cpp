// DOS: the register services of INT 21h, the idle and multiplex interrupts, vectors, the
// command line, program execution and the exit handler chain.
#include <cctype>

#include "pc/pc.h"

namespace pc {

namespace {
constexpr uint16_t INVALID_FUNCTION = 1;
constexpr uint8_t DATE_REFUSED = 0xFF;  // also what DESQview's absence looks like
constexpr uint8_t OEM_MICROSOFT = 0xFF;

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
    arguments_.clear();
    for (const std::string& argument : arguments) {
        for (std::string& word : wordsOf(argument, " ")) arguments_.push_back(std::move(word));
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
        regs.setAl(pc.dosMajor_);
        regs.setAh(pc.dosMinor_);
        regs.setBh(OEM_MICROSOFT);
        regs.setBl(0);
        regs.cx = 0;
        break;
    case 0x33:
        if (regs.al() == 0x06) {
            regs.setBl(pc.dosMajor_);
            regs.setBh(pc.dosMinor_);
            regs.dx = 0;
        }
        break;
    case 0x4C:
        throw ProgramEnd{regs.al()};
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

uint16_t Pc::dosExec(std::string_view program, std::string_view tail)
{
    if (!runner_) return dos_error::NOT_ENOUGH_MEMORY;
    // What the door wrote last (the shell notice) reaches the caller and the screen before
    // the program runs: nothing services the lines while the shell has the terminal.
    serviceAttachments();
    if (isShell(program)) {
        if (view_) view_->stepAside();
        const uint16_t result = runner_->runShell();
        if (view_) view_->comeBack();
        return result;
    }
    std::string path;
    if (const uint16_t error = resolvePath(program, path, true)) return error;
    // The caller is on the line whose DTR the door holds up.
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
    return runner_->run(path, wordsOf(tail, " \t"), caller);
}

int Pc::runExitChain(int code)
{
    while (exitProc_) {
        const ExitProc handler = exitProc_;
        exitProc_ = ExitProc{};
        try {
            handler.code(handler.context);
        } catch (const ProgramEnd& end) {
            code = end.code;
        }
    }
    return code;
}

}  // namespace pc
