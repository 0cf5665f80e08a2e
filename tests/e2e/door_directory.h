// A door directory as a BBS keeps one, in a temporary folder: the bundled example's upload
// wrapper with a fixed set of screens, photos, taglines, a page log, a control file, a
// configuration and a DOOR.SYS for a caller on COM1, so every scenario starts from the same
// known door; or the bundled example directory as it ships.
#pragma once

#include <array>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

// The caller's serial drivers, each as its control-file line (after BBSTYPE DOORSYS).
struct CallerDriver {
    const char* name;
    const char* control;
};
inline void PrintTo(const CallerDriver& driver, std::ostream* out) { *out << driver.name; }
inline constexpr CallerDriver CALLER_DRIVERS[] = {{"Uart", ""}, {"Fossil", "FOSSIL"}, {"PreopenedFossil", "XFOSSIL"}};

// CR LF after each line, as DOS text files end their lines.
std::string dosLines(std::initializer_list<std::string_view> lines);

// The fixture's caller and texts, for the scenarios to look for.
namespace fixture {
inline constexpr std::string_view CALLER_FIRST = "JANE";
inline constexpr std::string_view CALLER_LAST = "DOE";
inline constexpr int CALLER_MINUTES = 45;
inline constexpr std::string_view PAGE_TITLE = "PAGE THE SYSOP";
inline constexpr std::string_view CHAT_TITLE = "SPLIT SCREEN CHAT";
inline constexpr std::string_view GREETING = "Hi, the sysop here!";
inline constexpr std::string_view TAGLINE = "Tagline of the day";
inline constexpr std::string_view SHELL_NOTICE = "Type EXIT to return";
inline constexpr int MIN_REASON = 5;
}  // namespace fixture

enum class DoorContents { Fixture, Example };

class DoorDirectory {
public:
    explicit DoorDirectory(DoorContents contents = DoorContents::Fixture);
    ~DoorDirectory();
    DoorDirectory(const DoorDirectory&) = delete;
    DoorDirectory& operator=(const DoorDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // relativeName uses "/"; folders are made as needed.
    void write(const std::string& relativeName, std::string_view bytes) const;
    std::string read(const std::string& relativeName) const;
    static std::string readFile(const std::filesystem::path& path);
    void remove(const std::string& relativeName) const;
    void makeExecutable(const std::string& relativeName) const;

    // QUENDRIX.CTL from its lines.
    void writeControl(std::initializer_list<std::string_view> lines) const;
    // One value line (1-based) of QUENDRIX.CFG, the others kept.
    void setConfig(int line, std::string_view value);
    // DOOR.SYS for the fixture's caller on port "COMn:" at the speed, with the minutes left.
    void writeDoorSys(std::string_view port = "COM1:", std::string_view speed = "38400",
                      int minutes = fixture::CALLER_MINUTES) const;

private:
    void writeConfig() const;

    std::filesystem::path path_;
    std::array<std::string, 38> config_;
};
