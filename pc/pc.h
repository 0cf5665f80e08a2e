// The emulated PC that the door's code runs on: CPU interrupt flag and vectors, I/O bus,
// 8259 pair, UARTs, BIOS, DOS and the idle services. Host-independent; the outside world
// comes in through the attachments of pc/attachments.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/attachments.h"
#include "pc/dos_state.h"
#include "pc/idle_clock.h"
#include "pc/keyboard.h"
#include "pc/page_rules.h"
#include "pc/pic.h"
#include "pc/program_end.h"
#include "pc/registers.h"
#include "pc/speaker.h"
#include "pc/uart16550.h"
#include "pc/video.h"

namespace pc {

// DOS error numbers as INT 21h reports them.
namespace dos_error {
inline constexpr uint16_t NONE = 0;
inline constexpr uint16_t FILE_NOT_FOUND = 2;
inline constexpr uint16_t PATH_NOT_FOUND = 3;
inline constexpr uint16_t TOO_MANY_OPEN_FILES = 4;
inline constexpr uint16_t ACCESS_DENIED = 5;
inline constexpr uint16_t INVALID_HANDLE = 6;
inline constexpr uint16_t NOT_ENOUGH_MEMORY = 8;
inline constexpr uint16_t NO_MORE_FILES = 18;
// Not DOS's own: DOS reports a full disk as a short write, which the runtime ends on as its
// disk write error.
inline constexpr uint16_t DISK_WRITE_ERROR = 101;
}  // namespace dos_error

// DOS file attributes for find first/next.
namespace file_attribute {
inline constexpr uint8_t READ_ONLY = 0x01;
inline constexpr uint8_t HIDDEN = 0x02;
inline constexpr uint8_t SYSTEM = 0x04;
inline constexpr uint8_t VOLUME = 0x08;
inline constexpr uint8_t DIRECTORY = 0x10;
inline constexpr uint8_t ARCHIVE = 0x20;
}  // namespace file_attribute

// AppendOrCreate: DOS 6Ch's "open, else create", private to the user (0600).
enum class FileMode : uint8_t { Read, Append, AppendOrCreate };

// The DTA of a find first/next search.
struct FindData {
    std::string name;  // as stored on disk
    uint8_t attributes = 0;
    uint32_t size = 0;
    // When it was last written, packed as the DTA holds it: hours, minutes and seconds / 2;
    // years since 1980, month and day.
    uint16_t time = 0;
    uint16_t date = 0;
    // The search in progress.
    std::vector<FindData> pending;
};

class Pc {
public:
    static constexpr std::array<uint16_t, 4> UART_BASE{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr std::array<uint8_t, 4> UART_IRQ{4, 3, 4, 3};
    static constexpr int MAX_OPEN_FILES = 15;
    static constexpr uint16_t STANDARD_ERROR = 2;  // the DOS handle
    static constexpr size_t STANDARD_ERROR_LENGTH = 1024;

    explicit Pc(Clock& clock);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // --- Wiring (host/ and tests) ---
    void attachLine(int com, Line* line);  // com 1..4
    void attachView(View* view);
    void attachRunner(ProcessRunner* runner);
    void attachCallWatch(CallWatch* watch) { callWatch_ = watch; }
    void attachLineOpener(LineOpener* opener) { lineOpener_ = opener; }
    void attachPageTimes(PageTimes* times) { pageTimes_ = times; }
    void setPageRules(PageRules rules) { pageRules_ = std::move(rules); }
    void setCommandLine(std::vector<std::string> arguments);
    void setDrive(char letter, std::string directory);  // QUENDRIX_DRIVE_x
    // Where a DOS path without a drive letter starts ("." unless set).
    void setCurrentDirectory(std::string directory);
    void setAdapter(AdapterKind adapter);
    void setCharacterHeight(uint8_t scanLines);  // the font INT 10h 1130h reports on EGA/VGA
    void setDosVersion(uint8_t major, uint8_t minor);
    Clock& clock() { return clock_; }
    Line* line(int com) const;

    // --- CPU ---
    void cli();
    void sti();  // an interrupt point
    bool interruptFlag() const { return interruptFlag_; }
    // The body of every busy-wait loop: an interrupt point that also services the machine.
    void pause();
    // A software interrupt: runs the installed vector with the flag clear.
    void intr(uint8_t number, Registers& regs);
    FarPointer vector(uint8_t number) const { return vectors_[number]; }
    void setVector(uint8_t number, FarPointer handler) { vectors_[number] = handler; }

    // --- I/O bus and memory ---
    uint8_t inb(uint16_t port);              // an interrupt point; no device reads FFh
    void outb(uint16_t port, uint8_t value);  // an interrupt point; no device drops it
    uint8_t peekb(uint16_t segment, uint16_t offset) const;  // B800h video, 0040h BIOS data
    void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
    VideoState& video() { return video_; }
    const VideoState& video() const { return video_; }
    Keyboard& keyboard() { return keyboard_; }
    PicPair& pic() { return pic_; }
    Uart16550& uart(int com) { return uarts_[com - 1]; }

    // --- Speaker and time ---
    void sound(uint16_t hz) { speaker_.sound(hz); }
    void noSound() { speaker_.noSound(); }
    // Idles until ms have passed.
    void delay(uint32_t ms);

    // --- DOS services that take texts or pointers (INT 21h) ---
    FarPointer dosGetVector(uint8_t number) const;              // 35h
    void dosSetVector(uint8_t number, FarPointer handler);      // 25h
    uint16_t dosOpen(std::string_view path, FileMode mode, uint16_t& handle);  // 3Dh (6Ch to create); append for Append
    uint16_t dosRead(uint16_t handle, std::span<uint8_t> buffer, size_t& count);  // 3Fh
    // A text line: ends at CR LF, LF or CR; Ctrl-Z ends the file. Keeps maxLength bytes
    // and skips the rest of a longer line. endOfFile when nothing was left to read.
    uint16_t dosReadLine(uint16_t handle, std::string& line, bool& endOfFile, size_t maxLength = 255);
    // 40h, as one write; a file is left as it was when the write fails part-way. On
    // STANDARD_ERROR the bytes go at once to the attached standard error, when the host
    // attached one; else they are kept for the host, which writes them once the program has
    // ended and the sysop's terminal is back (at most STANDARD_ERROR_LENGTH bytes).
    uint16_t dosWrite(uint16_t handle, std::span<const uint8_t> bytes);
    const std::string& standardError() const { return dos_.standardError; }
    void attachStandardError(ProgramConsole* output) { standardErrorOutput_ = output; }
    uint16_t dosClose(uint16_t handle);                                   // 3Eh
    uint16_t dosFindFirst(std::string_view pattern, uint8_t attributes, FindData& found);  // 4Eh
    uint16_t dosFindNext(FindData& found);                                                 // 4Fh
    // 4Bh: the DOS error, or 0 once the program has run; how it ended is kept for 4Dh. While
    // it runs, its console output goes through INT 29h, with the interrupt flag clear.
    uint16_t dosExec(std::string_view program, std::string_view tail);
    // The program's arguments, the words of the command tail (ParamCount/ParamStr).
    const std::vector<std::string>& arguments() const { return dos_.arguments; }
    // The Linux path of a DOS path, or the DOS error why there is none.
    uint16_t resolvePath(std::string_view dosPath, std::string& linuxPath, bool mustExist) const;

    // --- The caller's inherited descriptor as a port's line (a machine service of our own) ---
    // False with one line why: no opener, or fd is no open descriptor.
    bool attachInheritedLine(int com, int fd, bool telnet, std::string& error);

    // --- Whether the door serves a caller's port (a machine service of our own) ---
    // A port with a line that a driver has open: its UART opened by the door's own driver, or
    // the FOSSIL driver called for it and not de-initialised since.
    bool portInUse() const;
    // The FOSSIL driver's record of the ports it serves.
    void setFossilServing(int com, bool serving);

    // --- The call's state, for the sysop's side (a machine service of our own) ---
    void reportCall(const CallReport& report)
    {
        if (callWatch_) callWatch_->callChanged(report);
    }
    bool takeSysopReply(SysopReply& reply) { return callWatch_ != nullptr && callWatch_->takeReply(reply); }

    // --- How a page is answered when nobody comes, and when it pages at all (our own) ---
    const PageRules& pageRules() const { return pageRules_; }
    // Where callers' last pages are kept; nullptr: nowhere.
    PageTimes* pageTimes() const { return pageTimes_; }

    // --- Program end ---
    ExitProc exitProc() const { return dos_.exitProc; }
    void setExitProc(ExitProc handler) { dos_.exitProc = handler; }
    // Runs the installed exit handlers in chain order; a handler that ends the program again
    // changes the code and the chain goes on. Returns the final code.
    int runExitChain(int code);

    // --- Time ---
    // The machine's time: the host clock as last read, at most a few port accesses old.
    uint64_t nowUs() const { return nowUs_; }
    // The time of day as INT 21h 2Ah and 2Ch report it; the idle sleeps follow its seconds.
    LocalTime timeOfDay();
    // The second of every minute at which the clock the door keeps turns a minute (a machine
    // service of our own): the door's time limit counts whole minutes from its start. While
    // nobody watches the screen, the idle sleeps follow these minutes, not the seconds.
    void setMinuteMark(uint8_t second) { idle_.minuteMark = second; }

    // --- Idle ---
    // Gives the rest of the time slice away: writes pending output, sleeps until the next
    // thing the door needs (an arrival, a UART event, the next second of a clock it keeps on
    // a screen somebody sees, else its next minute mark), reads what arrived.
    void idle();
    // Whether the door waits for a key of the local keyboard: in the BIOS's wait for one, or
    // giving its time slice away right after it found none there (a key wait's pass).
    bool waitsForKey() const { return idle_.keyWait; }
    // Reads arrivals, writes pending output, presents the view, takes keys.
    void serviceAttachments();

private:
    // A running program's console output, one INT 29h (DOS's fast console output) per
    // character, then shown on the view.
    struct ProgramScreen final : ProgramConsole {
        explicit ProgramScreen(Pc& machine) : pc(machine) {}
        void write(std::string_view text) override;
        Pc& pc;
    };
    // The line the caller is on: the one whose DTR the door holds up, else the first.
    Line* callerLine();
    // Cheap when nothing is requested: it follows every port access.
    void interruptPoint()
    {
        if (interruptFlag_ && pic_.anyRequest()) serveInterrupts();
    }
    void serveInterrupts();
    void idleWithInterruptsOn();
    void serviceIfDue();
    uint64_t readClock();
    void advanceUarts();
    // The speaker as the view should hear it, then the screen.
    void presentView();
    void updateIrqLines();
    void updateIrqLine(size_t uart);  // 0-based
    uint64_t nextSecondUs() const;
    // The door read the clock shortly before the last sleep, or since.
    bool keepsClock() const;
    // When the clock the door keeps next needs reading: its next second while the screen is
    // watched (or no minute mark is known), else its next minute mark; NO_TIMEOUT when it
    // keeps none.
    uint64_t clockDueUs() const;
    // A console that comes to a screen whose clock nobody kept: its first frame waits for
    // the door's next reading of the clock, at most until the next sleep.
    void noteWatching();
    // Sleeps until deadlineUs, a UART event, the view's descriptor or an arrival on a line;
    // then services the attachments.
    void waitForAttachments(uint64_t deadlineUs);
    OpenFile* openFile(uint16_t handle);
    void installServices();
    // The BIOS and DOS interrupt handlers; context is the Pc.
    static void videoService(void* context, Registers& regs);      // INT 10h
    static void equipmentService(void* context, Registers& regs);  // INT 11h
    static void systemService(void* context, Registers& regs);     // INT 15h
    static void keyboardService(void* context, Registers& regs);   // INT 16h
    static void dosService(void* context, Registers& regs);        // INT 21h
    static void dosIdleService(void* context, Registers& regs);    // INT 28h
    static void multiplexService(void* context, Registers& regs);  // INT 2Fh

    Clock& clock_;
    View* view_ = nullptr;
    ProcessRunner* runner_ = nullptr;
    CallWatch* callWatch_ = nullptr;
    LineOpener* lineOpener_ = nullptr;
    PageTimes* pageTimes_ = nullptr;
    PageRules pageRules_;
    bool interruptFlag_ = true;
    std::array<FarPointer, 256> vectors_{};
    PicPair pic_;
    std::array<Uart16550, 4> uarts_{};
    std::array<bool, 4> fossilServing_{};
    VideoState video_;
    Keyboard keyboard_;
    std::array<uint8_t, 256> biosData_{};
    AdapterKind adapter_ = AdapterKind::VgaColour;
    uint8_t characterHeight_ = 16;
    DosState dos_;
    ProgramConsole* standardErrorOutput_ = nullptr;
    ProgramScreen programScreen_{*this};
    Speaker speaker_;
    uint64_t nowUs_ = 0;
    uint32_t accessesSinceClockRead_ = 0;
    uint64_t lastServiceUs_ = 0;
    uint64_t interruptsServed_ = 0;
    IdleClock idle_;
};

}  // namespace pc
