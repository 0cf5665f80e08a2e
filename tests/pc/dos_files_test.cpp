// DOS files on the temporary drive: text lines, 128-byte blocks, appends, find first/next,
// case-insensitive resolution and the paths that must fail with a DOS error.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_pc.h"

namespace {

using pc::FileMode;
namespace dos_error = pc::dos_error;

class DosFilesTest : public ::testing::Test {
protected:
    std::vector<std::string> readLines(std::string_view path, size_t maxLength = 255)
    {
        uint16_t handle = 0;
        EXPECT_EQ(machine.pc.dosOpen(path, FileMode::Read, handle), dos_error::NONE);
        std::vector<std::string> lines;
        std::string line;
        bool endOfFile = false;
        while (machine.pc.dosReadLine(handle, line, endOfFile, maxLength) == dos_error::NONE && !endOfFile) lines.push_back(line);
        EXPECT_TRUE(endOfFile);
        EXPECT_EQ(machine.pc.dosClose(handle), dos_error::NONE);
        return lines;
    }
    uint16_t openError(std::string_view path, FileMode mode = FileMode::Read)
    {
        uint16_t handle = 0;
        const uint16_t error = machine.pc.dosOpen(path, mode, handle);
        if (error == dos_error::NONE) machine.pc.dosClose(handle);
        return error;
    }
    std::vector<std::string> find(std::string_view pattern, uint8_t attributes, uint16_t& firstError)
    {
        pc::FindData found;
        std::vector<std::string> names;
        firstError = machine.pc.dosFindFirst(pattern, attributes, found);
        for (uint16_t error = firstError; error == dos_error::NONE; error = machine.pc.dosFindNext(found)) names.push_back(found.name);
        return names;
    }

    TestPc machine;
};

TEST_F(DosFilesTest, LineEndsAndTheEndOfTheFile)
{
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"lone CR", "one\rtwo\r", {"one", "two"}},
        {"no final line end", "one\r\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\n\rx", {"", "", "", "x"}},
        {"Ctrl-Z ends the file", "one\r\ntwo\x1Ahidden\r\n", {"one", "two"}},
        {"Ctrl-Z at a line start", "one\r\n\x1A", {"one"}},
        {"empty file", "", {}},
        {"CR LF across the read-ahead buffer", std::string(4095, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
    };
    for (const Case& c : cases) {
        machine.writeFile("TEXT.TXT", c.contents);
        EXPECT_EQ(readLines("TEXT.TXT"), c.lines) << c.name;
    }
}

TEST_F(DosFilesTest, ALongLineKeepsItsFirstBytesAndTheRestIsSkipped)
{
    machine.writeFile("LONG.TXT", std::string(300, 'x') + "\r\nnext\r\n");
    EXPECT_EQ(readLines("LONG.TXT"), (std::vector<std::string>{std::string(255, 'x'), "next"}));
    EXPECT_EQ(readLines("LONG.TXT", 12), (std::vector<std::string>{std::string(12, 'x'), "next"}));
}

TEST_F(DosFilesTest, BlocksOf128Bytes)
{
    // A short file, and one several times the size of the 4 KiB read-ahead buffer.
    for (const size_t size : {size_t{300}, size_t{3 * 4096 + 44}}) {
        std::string contents;
        for (size_t i = 0; i < size; ++i) contents.push_back(static_cast<char>(i * 7 + i / 256));
        machine.writeFile("PCBOARD.SYS", contents);
        uint16_t handle = 0;
        ASSERT_EQ(machine.pc.dosOpen("PCBOARD.SYS", FileMode::Read, handle), dos_error::NONE);
        std::vector<size_t> counts;
        std::string read;
        std::array<uint8_t, 128> block{};
        size_t count = 0;
        do {
            ASSERT_EQ(machine.pc.dosRead(handle, block, count), dos_error::NONE);
            counts.push_back(count);
            read.append(block.begin(), block.begin() + static_cast<ptrdiff_t>(count));
        } while (count > 0);
        std::vector<size_t> expected(size / 128, 128);
        expected.push_back(size % 128);
        expected.push_back(0);
        EXPECT_EQ(counts, expected) << size;
        EXPECT_EQ(read, contents) << size;
        machine.pc.dosClose(handle);
    }
}

TEST_F(DosFilesTest, AppendsToAnExistingFileOnly)
{
    machine.writeFile("PAGE.LOG", "first\r\n");
    uint16_t handle = 0;
    ASSERT_EQ(machine.pc.dosOpen("c:\\page.log", FileMode::Append, handle), dos_error::NONE);
    const std::string_view entry = "second\r\n";
    EXPECT_EQ(machine.pc.dosWrite(handle, std::span(reinterpret_cast<const uint8_t*>(entry.data()), entry.size())), dos_error::NONE);
    size_t count = 0;
    std::array<uint8_t, 8> buffer{};
    EXPECT_EQ(machine.pc.dosRead(handle, buffer, count), dos_error::ACCESS_DENIED);
    machine.pc.dosClose(handle);
    EXPECT_EQ(machine.readFile("PAGE.LOG"), "first\r\nsecond\r\n");

    EXPECT_EQ(openError("NEW.LOG", FileMode::Append), dos_error::FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(machine.pathOf("NEW.LOG")));
}

// A file the door keeps for the sysop alone: made at the first entry, then appended to, never
// read through its append handle.
TEST_F(DosFilesTest, AppendOrCreateMakesAPrivateFileThenAppends)
{
    for (const std::string_view entry : {"first\n", "second\n"}) {
        uint16_t handle = 0;
        ASSERT_EQ(machine.pc.dosOpen("c:\\messages.txt", FileMode::AppendOrCreate, handle), dos_error::NONE);
        EXPECT_EQ(machine.pc.dosWrite(handle, std::span(reinterpret_cast<const uint8_t*>(entry.data()), entry.size())),
                  dos_error::NONE);
        size_t count = 0;
        std::array<uint8_t, 8> buffer{};
        EXPECT_EQ(machine.pc.dosRead(handle, buffer, count), dos_error::ACCESS_DENIED);
        machine.pc.dosClose(handle);
    }
    EXPECT_EQ(machine.readFile("messages.txt"), "first\nsecond\n");
    EXPECT_EQ(std::filesystem::status(machine.pathOf("messages.txt")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(openError("NO\\SUCH.TXT", FileMode::AppendOrCreate), dos_error::PATH_NOT_FOUND);
}

// Past the file-size limit (ulimit -f; a full disk fails the same way) an entry is not
// half-written: the file keeps its length, the write reports the disk write error.
TEST_F(DosFilesTest, AWriteThatDoesNotFitLeavesTheFileAsItWas)
{
    const std::string before(1000, 'x');
    machine.writeFile("PAGE.LOG", before);
    uint16_t handle = 0;
    ASSERT_EQ(machine.pc.dosOpen("PAGE.LOG", FileMode::Append, handle), dos_error::NONE);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{1050, limit.rlim_max};
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string entry(111, 'e');
    const uint16_t error = machine.pc.dosWrite(handle, std::span(reinterpret_cast<const uint8_t*>(entry.data()), entry.size()));
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);
    machine.pc.dosClose(handle);
    EXPECT_EQ(error, dos_error::DISK_WRITE_ERROR);
    EXPECT_EQ(machine.readFile("PAGE.LOG"), before);
}

TEST_F(DosFilesTest, StandardErrorKeepsWhatIsWrittenForTheHostUpToItsLength)
{
    const std::string line = "ERROR: no line\r\n";
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    EXPECT_EQ(machine.pc.dosWrite(pc::Pc::STANDARD_ERROR, bytes), dos_error::NONE);
    EXPECT_EQ(machine.pc.standardError(), line);
    const std::string flood(pc::Pc::STANDARD_ERROR_LENGTH, 'f');
    machine.pc.dosWrite(pc::Pc::STANDARD_ERROR, std::span(reinterpret_cast<const uint8_t*>(flood.data()), flood.size()));
    EXPECT_EQ(machine.pc.standardError().size(), pc::Pc::STANDARD_ERROR_LENGTH);
    EXPECT_TRUE(machine.pc.standardError().starts_with(line));
}

TEST_F(DosFilesTest, HandlesThatAreNotOpen)
{
    machine.writeFile("A.TXT", "a");
    uint16_t handle = 0;
    ASSERT_EQ(machine.pc.dosOpen("A.TXT", FileMode::Read, handle), dos_error::NONE);
    EXPECT_EQ(machine.pc.dosWrite(handle, std::span<const uint8_t>{}), dos_error::ACCESS_DENIED);
    EXPECT_EQ(machine.pc.dosClose(handle), dos_error::NONE);
    EXPECT_EQ(machine.pc.dosClose(handle), dos_error::INVALID_HANDLE);
    std::string line;
    bool endOfFile = false;
    EXPECT_EQ(machine.pc.dosReadLine(handle, line, endOfFile), dos_error::INVALID_HANDLE);
    EXPECT_EQ(machine.pc.dosClose(0), dos_error::INVALID_HANDLE);
}

TEST_F(DosFilesTest, TooManyOpenFiles)
{
    machine.writeFile("A.TXT", "a");
    std::vector<uint16_t> handles(pc::Pc::MAX_OPEN_FILES);
    for (uint16_t& handle : handles) ASSERT_EQ(machine.pc.dosOpen("A.TXT", FileMode::Read, handle), dos_error::NONE);
    EXPECT_EQ(openError("A.TXT"), dos_error::TOO_MANY_OPEN_FILES);
    machine.pc.dosClose(handles[3]);
    EXPECT_EQ(openError("A.TXT"), dos_error::NONE);
}

TEST_F(DosFilesTest, NamesMatchWithoutRegardToCaseButExactFirst)
{
    machine.writeFile("Door/Door.Sys", "door");
    machine.writeFile("readme", "lower");
    machine.writeFile("README", "upper");
    EXPECT_EQ(readLines("C:\\DOOR\\DOOR.SYS"), std::vector<std::string>{"door"});
    EXPECT_EQ(readLines("c:/door/door.sys"), std::vector<std::string>{"door"});
    EXPECT_EQ(readLines("README"), std::vector<std::string>{"upper"});
    EXPECT_EQ(readLines("readme"), std::vector<std::string>{"lower"});
    EXPECT_EQ(readLines("\\Door\\.\\DOOR.SYS"), std::vector<std::string>{"door"});
}

TEST_F(DosFilesTest, BadPathsGiveTheDosError)
{
    machine.writeFile("FILE.TXT", "x");
    machine.makeDirectory("SUB");
    ASSERT_EQ(mkfifo(machine.pathOf("PIPE").c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint16_t error;
    };
    const std::vector<Case> cases{
        {"C:\\..\\etc\\passwd", dos_error::PATH_NOT_FOUND},  // C:\ETC does not exist
        {"Q:\\FILE.TXT", dos_error::PATH_NOT_FOUND},
        {"C:\\" + std::string(300, 'N'), dos_error::PATH_NOT_FOUND},
        {"C:\\MISSING\\FILE.TXT", dos_error::PATH_NOT_FOUND},
        {"C:\\FILE.TXT\\X", dos_error::PATH_NOT_FOUND},
        {"C:\\NOPE.TXT", dos_error::FILE_NOT_FOUND},
        {"C:\\SUB", dos_error::ACCESS_DENIED},
        {"PIPE", dos_error::ACCESS_DENIED},  // no file, and an open would wait for a writer
        {"C:\\", dos_error::ACCESS_DENIED},
        {"", dos_error::FILE_NOT_FOUND},
        {std::string("FILE.TXT\0X", 10), dos_error::PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openError(c.path), c.error) << c.path;
        EXPECT_EQ(openError(c.path, FileMode::Append), c.error) << c.path;
    }
}

// ".." goes up as DOS goes up, and at a drive's root stays there: C: stands for DRIVE, beside
// which lies a DOOR.SYS that no path may reach.
TEST_F(DosFilesTest, ParentStepsStayWithinTheDrive)
{
    machine.writeFile("DOOR.SYS", "outside");
    machine.writeFile("DRIVE/NODE7/DOOR.SYS", "node7");
    machine.writeFile("DRIVE/SUB/DEEP/X", "");
    machine.pc.setDrive('C', machine.pathOf("DRIVE"));
    struct Case {
        std::string current;  // where the door runs, below the test's directory
        std::string path;
    };
    const std::vector<Case> cases{
        {"DRIVE", "..\\NODE7\\DOOR.SYS"},
        {"DRIVE", "SUB\\..\\..\\NODE7\\DOOR.SYS"},
        {"DRIVE", "C:\\..\\..\\NODE7\\DOOR.SYS"},
        {"DRIVE", "\\SUB\\DEEP\\..\\..\\NODE7\\DOOR.SYS"},
        {"DRIVE/SUB/DEEP", "..\\..\\NODE7\\DOOR.SYS"},
        {"DRIVE/SUB/DEEP", "..\\..\\..\\..\\NODE7\\DOOR.SYS"},
        {"DRIVE/SUB", "..\\SUB\\..\\NODE7\\DOOR.SYS"},
    };
    for (const Case& c : cases) {
        machine.pc.setCurrentDirectory(machine.pathOf(c.current));
        EXPECT_EQ(readLines(c.path), std::vector<std::string>{"node7"}) << c.current << " " << c.path;
        // The same steps up without NODE7 end at the drive's root, which has no DOOR.SYS.
        EXPECT_EQ(openError(c.path.substr(0, c.path.find("NODE7")) + "DOOR.SYS"), dos_error::FILE_NOT_FOUND) << c.path;
    }
    // A current directory on no drive is a root of its own.
    machine.pc.setCurrentDirectory(machine.pathOf("DRIVE/NODE7"));
    machine.pc.setDrive('C', machine.pathOf("DRIVE/SUB"));
    EXPECT_EQ(readLines("..\\DOOR.SYS"), std::vector<std::string>{"node7"});
}

TEST_F(DosFilesTest, FindFirstAndNextWithAPatternAndAttributes)
{
    machine.writeFile("PHOTOS/b.ans", "12345");
    machine.writeFile("PHOTOS/A.ANS", "");
    machine.writeFile("PHOTOS/c.txt", "");
    machine.writeFile("PHOTOS/.hidden.ans", "");
    machine.makeDirectory("PHOTOS/DIR.ANS");
    uint16_t error = 0;
    EXPECT_EQ(find("C:\\photos\\*.ANS", pc::file_attribute::ARCHIVE, error), (std::vector<std::string>{"A.ANS", "b.ans"}));
    EXPECT_EQ(error, dos_error::NONE);
    EXPECT_EQ(find("photos\\*.ans", pc::file_attribute::DIRECTORY | pc::file_attribute::HIDDEN, error),
              (std::vector<std::string>{".hidden.ans", "A.ANS", "DIR.ANS", "b.ans"}));
    EXPECT_EQ(find("C:\\PHOTOS\\?.A*", 0, error), (std::vector<std::string>{"A.ANS", "b.ans"}));
    EXPECT_EQ(find("C:\\PHOTOS\\*.*", 0, error).size(), 3u);

    pc::FindData found;
    ASSERT_EQ(machine.pc.dosFindFirst("C:\\PHOTOS\\B.ANS", 0, found), dos_error::NONE);
    EXPECT_EQ(found.size, 5u);
    EXPECT_EQ(found.attributes, pc::file_attribute::ARCHIVE);
    EXPECT_EQ(machine.pc.dosFindNext(found), dos_error::NO_MORE_FILES);
}

TEST_F(DosFilesTest, FindWithoutMatchesOrWithoutTheDirectory)
{
    uint16_t error = 0;
    EXPECT_TRUE(find("C:\\*.ANS", 0, error).empty());
    EXPECT_EQ(error, dos_error::NO_MORE_FILES);
    find("C:\\NOWHERE\\*.ANS", 0, error);
    EXPECT_EQ(error, dos_error::PATH_NOT_FOUND);
    find("C:\\..\\*.ANS", 0, error);  // the root's parent is the root
    EXPECT_EQ(error, dos_error::NO_MORE_FILES);
}

}  // namespace
