// The fixture door directory.
#include "tests/e2e/door_directory.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The title must stay equal to fixture::PAGE_TITLE, the text the scenarios wait for to know the
// page is shown.
constexpr std::string_view PAGE_ANS =
    "\x1b[0m\x1b[2J\x1b[2;30H\x1b[1;33mPAGE THE SYSOP\x1b[16;4H\x1b[0;37mWhy do you want to chat?\x1b[0m";
constexpr std::string_view CHAT_ANS =
    "\x1b[0m\x1b[2J\x1b[1;3H\x1b[1;36mSPLIT SCREEN CHAT\x1b[11;3H\x1b[0;33mSysop\x1b[11;42HCaller\x1b[0m";
// Neither photo clears the screen, and each has its own row, so one drawn after the other leaves
// both readable.
constexpr std::string_view PHOTO_ONE = "\x1b[2;45H\x1b[1;35mPhoto one\x1b[0m";
constexpr std::string_view PHOTO_TWO = "\x1b[3;45H\x1b[1;32mPhoto two\x1b[0m";

}  // namespace

std::string dosLines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) text.append(line).append("\r\n");
    return text;
}

// config_ is filled for the Fixture contents alone. An Example directory keeps its shipped
// configuration as long as setConfig is not called on it.
DoorDirectory::DoorDirectory(DoorContents contents)
{
    // mkdtemp writes the chosen name over the X's in place, so it needs a string of its own, and
    // path_ is taken only afterwards.
    std::string pattern = (fs::temp_directory_path() / "quendrix-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (contents == DoorContents::Example) {
        fs::copy(QUENDRIX_EXAMPLES, path_, fs::copy_options::recursive);
        return;
    }
    fs::copy(fs::path(QUENDRIX_EXAMPLES) / "quendrix-sz", path_ / "quendrix-sz");

    write("PAGE.ANS", PAGE_ANS);
    write("CHAT.ANS", CHAT_ANS);
    write("PHOTOS/ONE.ANS", PHOTO_ONE);
    write("PHOTOS/TWO.ANS", PHOTO_TWO);
    write("TAGLINES.TXT", dosLines({fixture::TAGLINE}));
    write("PAGE.LOG", "");
    writeControl({"; the test door", "SYSOPFIRST Taven", "SYSOPLAST Quista", "BBSNAME Test Board", "BBSTYPE DOORSYS",
                  "STATUS ON"});
    writeDoorSys();
    for (size_t i = 0; i < config_.size(); ++i) config_[i] = "; line " + std::to_string(i + 1);
    config_[4] = "";
    config_[7] = "PHOTOS\\";
    config_[10] = "TAGLINES.TXT";
    config_[13] = "C:\\quendrix-sz";
    config_[16] = "PAGE.LOG";
    config_[19] = "YES";
    config_[22] = "NO";
    config_[25] = "unused";
    config_[28] = std::to_string(fixture::MIN_REASON);
    config_[31] = fixture::GREETING;
    config_[34] = "unused";
    config_[37] = fixture::SHELL_NOTICE;
    writeConfig();
}

DoorDirectory::~DoorDirectory()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void DoorDirectory::write(const std::string& relativeName, std::string_view bytes) const
{
    fs::create_directories((path_ / relativeName).parent_path());
    std::ofstream out(path_ / relativeName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DoorDirectory::read(const std::string& relativeName) const { return readFile(path_ / relativeName); }

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string DoorDirectory::readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DoorDirectory::remove(const std::string& relativeName) const { fs::remove(path_ / relativeName); }

void DoorDirectory::makeExecutable(const std::string& relativeName) const
{
    fs::permissions(path_ / relativeName, fs::perms::owner_all, fs::perm_options::add);
}

void DoorDirectory::writeControl(std::initializer_list<std::string_view> lines) const
{
    write("QUENDRIX.CTL", dosLines(lines));
}

void DoorDirectory::setConfig(int line, std::string_view value)
{
    config_.at(static_cast<size_t>(line - 1)) = value;
    writeConfig();
}

void DoorDirectory::writeDoorSys(std::string_view port, std::string_view speed, int minutes) const
{
    std::array<std::string, 20> lines;
    lines[0] = port;
    lines[4] = speed;
    lines[9] = std::string(fixture::CALLER_FIRST) + " " + std::string(fixture::CALLER_LAST);
    lines[14] = "100";
    lines[18] = std::to_string(minutes);
    lines[19] = "GR";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write("DOOR.SYS", text);
}

void DoorDirectory::writeConfig() const
{
    std::string text;
    for (const std::string& line : config_) text += line + "\r\n";
    write("QUENDRIX.CFG", text);
}
