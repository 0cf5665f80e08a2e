// The machine itself: wiring, the CPU's interrupt flag and points, the I/O bus, memory, the
// speaker and the idle loop. BIOS and DOS services live in their own files.
#include "pc/pc.h"

#include <algorithm>

#include "pc/open_file.h"

namespace pc {

namespace {
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t SHIFT_FLAGS_OFFSET = 0x17;
constexpr uint16_t VIDEO_MODE_OFFSET = 0x49;
constexpr uint8_t UART_PORTS = 8;
constexpr uint64_t SERVICE_INTERVAL_US = 1000;
// Long enough that idle wake-ups cost well under 1% of a core, short enough for a door's
// clock display; arrivals and UART events wake the machine sooner.
constexpr uint64_t IDLE_SLICE_US = 20'000;
}  // namespace

Pc::Pc(Clock& clock) : clock_(clock)
{
    video_.clear();  // the screen the BIOS leaves after start-up
    installServices();
}

Pc::~Pc() = default;

void Pc::attachLine(int com, Line* line)
{
    if (com < 1 || com > 4) return;
    uarts_[com - 1].attach(line);
    updateIrqLines();
}

void Pc::attachView(View* view) { view_ = view; }

bool Pc::attachInheritedLine(int com, int fd, bool telnet, std::string& error)
{
    if (!lineOpener_) {
        error = "this machine opens no inherited descriptors";
        return false;
    }
    Line* opened = lineOpener_->openInherited(com, fd, telnet, error);
    if (!opened) return false;
    attachLine(com, opened);
    return true;
}

void Pc::attachRunner(ProcessRunner* runner) { runner_ = runner; }

void Pc::setAdapter(AdapterKind adapter)
{
    adapter_ = adapter;
    characterHeight_ = adapter == AdapterKind::EgaMono ? 14 : 16;
}

void Pc::setCharacterHeight(uint8_t scanLines) { characterHeight_ = scanLines; }

void Pc::setDosVersion(uint8_t major, uint8_t minor)
{
    dosMajor_ = major;
    dosMinor_ = minor;
}

Line* Pc::line(int com) const
{
    if (com < 1 || com > 4) return nullptr;
    return uarts_[com - 1].line();
}

// --- CPU ---

void Pc::cli() { interruptFlag_ = false; }

void Pc::sti()
{
    interruptFlag_ = true;
    interruptPoint();
}

void Pc::pause()
{
    clock_.spin();
    serviceAttachments();
    interruptPoint();
}

namespace {
// Puts the interrupt flag back however the handler leaves, a ProgramEnd included.
class FlagRestore {
public:
    explicit FlagRestore(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
    ~FlagRestore() { flag_ = saved_; }
    FlagRestore(const FlagRestore&) = delete;
    FlagRestore& operator=(const FlagRestore&) = delete;

private:
    bool& flag_;
    bool saved_;
};
}  // namespace

void Pc::intr(uint8_t number, Registers& regs)
{
    const FarPointer handler = vectors_[number];
    if (handler) {
        FlagRestore restore(interruptFlag_);
        handler.code(handler.context, regs);
    }
    interruptPoint();
}

void Pc::interruptPoint()
{
    while (interruptFlag_) {
        const std::optional<uint8_t> pending = pic_.pendingVector();
        // A request whose vector nobody installed stays pending, as if masked.
        if (!pending || !vectors_[*pending]) return;
        const FarPointer handler = vectors_[*pending];
        pic_.acknowledge(*pending);
        Registers regs;
        FlagRestore restore(interruptFlag_);
        handler.code(handler.context, regs);
    }
}

// --- I/O bus ---

namespace {
// The COM port (0-based) whose eight registers hold port, or -1.
int uartAt(uint16_t port)
{
    for (size_t i = 0; i < Pc::UART_BASE.size(); ++i) {
        if (port >= Pc::UART_BASE[i] && port < Pc::UART_BASE[i] + UART_PORTS) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

uint8_t Pc::inb(uint16_t port)
{
    serviceIfDue();
    uint8_t value = 0xFF;
    if (PicPair::handles(port)) {
        value = pic_.read(port);
    } else if (const int i = uartAt(port); i >= 0 && uarts_[i].line()) {
        value = uarts_[i].read(static_cast<uint8_t>(port - UART_BASE[i]), clock_.nowUs());
        updateIrqLines();
    }
    interruptPoint();
    return value;
}

void Pc::outb(uint16_t port, uint8_t value)
{
    serviceIfDue();
    if (PicPair::handles(port)) {
        pic_.write(port, value);
    } else if (const int i = uartAt(port); i >= 0 && uarts_[i].line()) {
        uarts_[i].write(static_cast<uint8_t>(port - UART_BASE[i]), value, clock_.nowUs());
        updateIrqLines();
    }
    interruptPoint();
}

void Pc::updateIrqLines()
{
    for (uint8_t irq : {uint8_t{3}, uint8_t{4}}) {
        bool level = false;
        for (size_t i = 0; i < uarts_.size(); ++i) {
            if (UART_IRQ[i] == irq && uarts_[i].irqLine()) level = true;
        }
        pic_.setLine(irq, level);
    }
}

// --- Memory ---

uint8_t Pc::peekb(uint16_t segment, uint16_t offset) const
{
    if (segment == VideoState::SEGMENT) return offset < video_.memory.size() ? video_.memory[offset] : 0xFF;
    if (segment != BIOS_DATA_SEGMENT || offset >= biosData_.size()) return 0xFF;
    if (offset == SHIFT_FLAGS_OFFSET) return keyboard_.shiftFlags;
    if (offset == VIDEO_MODE_OFFSET) return video_.mode;
    return biosData_[offset];
}

void Pc::pokeb(uint16_t segment, uint16_t offset, uint8_t value)
{
    if (segment == VideoState::SEGMENT) {
        if (offset < video_.memory.size()) video_.memory[offset] = value;
        return;
    }
    if (segment != BIOS_DATA_SEGMENT || offset >= biosData_.size()) return;
    if (offset == SHIFT_FLAGS_OFFSET) keyboard_.shiftFlags = value;
    else if (offset == VIDEO_MODE_OFFSET) video_.mode = value;
    else biosData_[offset] = value;
}

// --- Speaker and time ---

void Pc::sound(uint16_t hz)
{
    if (view_) view_->tone(hz);
}

void Pc::noSound() { sound(0); }

void Pc::delay(uint32_t ms)
{
    const uint64_t deadlineUs = clock_.nowUs() + uint64_t{ms} * 1000;
    for (uint64_t now = clock_.nowUs(); now < deadlineUs; now = clock_.nowUs()) idleFor(deadlineUs - now);
}

// --- Idle ---

void Pc::serviceIfDue()
{
    if (clock_.nowUs() - lastServiceUs_ >= SERVICE_INTERVAL_US) serviceAttachments();
}

void Pc::serviceAttachments()
{
    const uint64_t now = clock_.nowUs();
    lastServiceUs_ = now;
    for (Uart16550& uart : uarts_) {
        if (!uart.line()) continue;
        uart.line()->service();
        uart.advance(now);
    }
    updateIrqLines();
    if (view_) {
        view_->present(video_, keyboard_.scrollLock());
        view_->readKeys(keyboard_);
    }
}

void Pc::idle() { idleFor(UINT64_MAX); }

void Pc::idleWithInterruptsOn()
{
    // As the idle handlers of DOS, Windows and DESQview do: they sti, so the serial port's
    // interrupts and a requested end are served while the machine sleeps. The caller's flag
    // comes back when the software interrupt returns.
    interruptFlag_ = true;
    idle();
}

void Pc::idleFor(uint64_t maxUs)
{
    std::array<WaitHandle, 5> handles{};
    size_t count = 0;
    const uint64_t now = clock_.nowUs();
    uint64_t timeoutUs = std::min(maxUs, IDLE_SLICE_US);
    for (Uart16550& uart : uarts_) {
        if (!uart.line()) continue;
        uart.line()->service();  // pending output goes out before the machine sleeps
        handles[count++] = uart.line()->waitHandle();
        const uint64_t next = uart.nextEventUs();
        if (next != UINT64_MAX) timeoutUs = std::min(timeoutUs, next > now ? next - now : 0);
    }
    if (view_) {
        view_->present(video_, keyboard_.scrollLock());  // what was drawn shows while the door waits
        handles[count++] = view_->waitHandle();
    }
    clock_.waitForEvents(std::span<const WaitHandle>(handles.data(), count), timeoutUs);
    serviceAttachments();
    interruptPoint();
}

}  // namespace pc
