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
// The host clock is read once per this many port accesses; the accesses between see the
// machine's time of the last read, which is close enough for a UART's character times: these
// are a few microseconds of accesses, a character at 115200 bit/s is 87.
constexpr uint32_t ACCESSES_PER_CLOCK_READ = 256;
constexpr uint64_t SECOND_US = 1'000'000;
constexpr uint64_t MINUTE_US = 60 * SECOND_US;
// The longest sleep of a busy-wait pass that made no progress: a serial line's CTS, which
// wakes no poll, is looked at this often.
constexpr uint64_t PAUSE_LIMIT_US = 10'000;
// A door that read the time of day this recently keeps a clock on screen: it reads the time
// again a few releases after its last read, and needs nothing sooner than the next second.
constexpr uint64_t CLOCK_KEPT_US = 2 * SECOND_US;
// How many releases in a row may go without a sleep on the way to the door's next reading of
// the clock; a loop that releases without reading gets its sleep after these.
constexpr uint8_t RELEASES_WITHOUT_SLEEP = 16;
constexpr uint64_t HUNDREDTH_US = 10'000;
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

void Pc::attachView(View* view)
{
    view_ = view;
    speaker_.viewHz = 0;  // a tone that sounds now is news to this view
    idle_.watched = view_ != nullptr && view_->watched();
}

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
    dos_.versionMajor = major;
    dos_.versionMinor = minor;
}

Line* Pc::line(int com) const
{
    if (com < 1 || com > 4) return nullptr;
    return uarts_[com - 1].line();
}

bool Pc::portInUse() const
{
    for (size_t i = 0; i < uarts_.size(); ++i) {
        if (uarts_[i].line() && (uarts_[i].openByDriver() || fossilServing_[i])) return true;
    }
    return false;
}

void Pc::setFossilServing(int com, bool serving)
{
    if (com >= 1 && com <= 4) fossilServing_[com - 1] = serving;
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
    // A pass whose interrupt did some work may already have what the loop waits for; any
    // other pass sleeps until something can change: a UART event, an arrival, a signal.
    const uint64_t served = interruptsServed_;
    readClock();
    advanceUarts();
    interruptPoint();
    if (interruptsServed_ == served) waitForAttachments(nowUs_ + PAUSE_LIMIT_US);
}

namespace {
// Sets a flag for a scope and puts it back however the scope is left, a ProgramEnd included.
class FlagRestore {
public:
    explicit FlagRestore(bool& flag, bool value = false) : flag_(flag), saved_(flag) { flag_ = value; }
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

void Pc::serveInterrupts()
{
    while (interruptFlag_ && pic_.anyRequest()) {
        const std::optional<uint8_t> pending = pic_.pendingVector();
        // A request whose vector nobody installed stays pending, as if masked.
        if (!pending || !vectors_[*pending]) return;
        const FarPointer handler = vectors_[*pending];
        pic_.acknowledge(*pending);
        ++interruptsServed_;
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
    const auto base = static_cast<uint16_t>(port & ~(UART_PORTS - 1));  // the bases are 8-aligned
    for (size_t i = 0; i < Pc::UART_BASE.size(); ++i) {
        if (base == Pc::UART_BASE[i]) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

// The UARTs are asked first: nearly every access is the door's UART driver's.
uint8_t Pc::inb(uint16_t port)
{
    serviceIfDue();
    uint8_t value = 0xFF;
    if (const int i = uartAt(port); i >= 0) {
        if (uarts_[i].line()) {
            value = uarts_[i].read(static_cast<uint8_t>(port & (UART_PORTS - 1)), nowUs_);
            updateIrqLine(static_cast<size_t>(i));
        }
    } else if (PicPair::handles(port)) {
        value = pic_.read(port);
    }
    interruptPoint();
    return value;
}

void Pc::outb(uint16_t port, uint8_t value)
{
    serviceIfDue();
    idle_.workedSinceRelease = true;
    if (const int i = uartAt(port); i >= 0) {
        if (uarts_[i].line()) {
            uarts_[i].write(static_cast<uint8_t>(port & (UART_PORTS - 1)), value, nowUs_);
            updateIrqLine(static_cast<size_t>(i));
        }
    } else if (PicPair::handles(port)) {
        pic_.write(port, value);
    }
    interruptPoint();
}

void Pc::updateIrqLines()
{
    updateIrqLine(0);
    updateIrqLine(1);
}

void Pc::updateIrqLine(size_t uart)
{
    // COM1 shares its IRQ with COM3, COM2 with COM4.
    const size_t partner = uart ^ 2;
    pic_.setLine(UART_IRQ[uart], uarts_[uart].irqLine() || uarts_[partner].irqLine());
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

// --- Time ---

void Pc::delay(uint32_t ms)
{
    // A delay sleeps on what any wait sleeps on: what comes meanwhile (a caller's bytes, the
    // sysop's key or attach) is taken in at once, for the door to see after the delay, and
    // the wake after it need not look for input that did not come.
    const uint64_t deadlineUs = readClock() + uint64_t{ms} * 1000;
    while (readClock() < deadlineUs) waitForAttachments(deadlineUs);
    idle_.workedSinceRelease = true;
    idle_.keyboardFoundEmpty = false;  // a timed wait ends by itself, whatever key it looks for
}

uint64_t Pc::readClock()
{
    accessesSinceClockRead_ = 0;
    nowUs_ = clock_.nowUs();
    return nowUs_;
}

LocalTime Pc::timeOfDay()
{
    const LocalTime now = clock_.localTime();
    idle_.timeReadUs = readClock();
    idle_.timeReadSinceSleep = true;
    idle_.nextSecondUs = nowUs_ + (100 - now.hundredths) * HUNDREDTH_US;
    if (idle_.minuteMark >= 0) {
        // The mark's second of this minute when it is still to come, else of the next.
        const int secondsAhead = (idle_.minuteMark - now.second + 59) % 60;
        idle_.nextMinuteMarkUs = idle_.nextSecondUs + static_cast<uint64_t>(secondsAhead) * SECOND_US;
    }
    idle_.frameAwaitsClock = false;
    return now;
}

namespace {
// The first time from first on, in steps of step, that lies ahead of now.
uint64_t nextAfter(uint64_t first, uint64_t step, uint64_t now)
{
    if (first > now) return first;
    return first + ((now - first) / step + 1) * step;
}
}  // namespace

uint64_t Pc::nextSecondUs() const { return nextAfter(idle_.nextSecondUs, SECOND_US, nowUs_); }

bool Pc::keepsClock() const
{
    const uint64_t since = idle_.timeReadSinceSleep ? nowUs_ : idle_.sleepStartUs;
    return idle_.timeReadUs <= since && since - idle_.timeReadUs < CLOCK_KEPT_US;
}

uint64_t Pc::clockDueUs() const
{
    if (!keepsClock()) return NO_TIMEOUT;
    if ((view_ != nullptr && view_->watched()) || idle_.nextMinuteMarkUs == 0) return nextSecondUs();  // no mark read yet
    return nextAfter(idle_.nextMinuteMarkUs, MINUTE_US, nowUs_);
}

void Pc::noteWatching()
{
    const bool watched = view_ != nullptr && view_->watched();
    if (watched && !idle_.watched && keepsClock()) idle_.frameAwaitsClock = true;
    idle_.watched = watched;
}

// --- Idle ---

void Pc::serviceIfDue()
{
    if (++accessesSinceClockRead_ < ACCESSES_PER_CLOCK_READ) [[likely]]
        return;
    if (readClock() - lastServiceUs_ >= SERVICE_INTERVAL_US) serviceAttachments();
}

void Pc::advanceUarts()
{
    for (Uart16550& uart : uarts_) {
        if (uart.line()) uart.advance(nowUs_);
    }
    updateIrqLines();
}

void Pc::serviceAttachments()
{
    lastServiceUs_ = readClock();
    for (Uart16550& uart : uarts_) {
        if (uart.line()) uart.line()->service();
    }
    advanceUarts();
    if (view_) {
        if (!idle_.frameAwaitsClock) presentView();
        if (!idle_.viewQuiet) view_->readKeys(keyboard_);
    }
    noteWatching();
    idle_.viewQuiet = false;
}

void Pc::presentView()
{
    speaker_.playTo(*view_);
    view_->present(video_, keyboard_.scrollLock());
}

void Pc::idle()
{
    FlagRestore keyWait(idle_.keyWait, idle_.keyboardFoundEmpty);
    idle_.keyboardFoundEmpty = false;
    readClock();
    if (idle_.workedSinceRelease) {
        // Right after the door wrote to a device or delayed, a release is a yield, not yet a
        // wait: the door may be on its way out (the eject's message, then its end).
        idle_.workedSinceRelease = false;
        serviceAttachments();
        interruptPoint();
        return;
    }
    if (keepsClock() && !idle_.timeReadSinceSleep && idle_.releasesWithoutSleep < RELEASES_WITHOUT_SLEEP) {
        // The second (or minute) the door shows has come; its next reading of the clock is a
        // few releases away and should find it.
        ++idle_.releasesWithoutSleep;
        interruptPoint();
        return;
    }
    const uint64_t dueUs = clockDueUs();
    idle_.releasesWithoutSleep = 0;
    idle_.timeReadSinceSleep = false;
    idle_.sleepStartUs = nowUs_;
    waitForAttachments(dueUs);
}

void Pc::idleWithInterruptsOn()
{
    // As the idle handlers of DOS, Windows and DESQview do: they sti, so the serial port's
    // interrupts and a requested end are served while the machine sleeps. The caller's flag
    // comes back when the software interrupt returns.
    interruptFlag_ = true;
    idle();
}

void Pc::waitForAttachments(uint64_t deadlineUs)
{
    std::array<WaitHandle, 5> handles{};
    std::array<Line*, 4> lineOf{};
    size_t count = 0;
    uint64_t wakeUs = deadlineUs;
    readClock();
    for (Uart16550& uart : uarts_) {
        Line* line = uart.line();
        if (!line) continue;
        // Pending output goes out before the machine sleeps. Input is looked for after it:
        // what came meanwhile wakes the sleep on the line's descriptor.
        if (line->waitHandle().watchesInput()) line->skipNextRead();
        line->service();
        lineOf[count] = line;
        handles[count] = line->waitHandle();
        if (handles[count].dueUs != 0) wakeUs = std::min(wakeUs, nowUs_ + handles[count].dueUs);
        ++count;
        wakeUs = std::min(wakeUs, uart.nextEventUs());
    }
    const size_t lineCount = count;
    WaitHandle* viewHandle = nullptr;
    idle_.frameAwaitsClock = false;
    if (view_) {
        presentView();  // what was drawn shows, and sounds, while the door waits
        viewHandle = &handles[count];
        handles[count++] = view_->waitHandle();
    }
    if (wakeUs > nowUs_) {
        clock_.waitForEvents(std::span<WaitHandle>(handles.data(), count),
                             wakeUs == NO_TIMEOUT ? NO_TIMEOUT : wakeUs - nowUs_);
        // A console whose descriptor stayed quiet has nothing to read: its look would cost
        // a system call at every wake-up (an accept, a poll of the terminal).
        idle_.viewQuiet = viewHandle != nullptr && viewHandle->watchesInput() && !viewHandle->ready;
        for (size_t i = 0; i < lineCount; ++i) {
            if (handles[i].watchesInput() && !handles[i].ready) lineOf[i]->skipNextRead();
        }
    }
    serviceAttachments();
    interruptPoint();
}

}  // namespace pc
