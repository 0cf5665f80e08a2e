// The callers' last pages in the user's state directory: kept from door to door, bounded,
// private, and whole when several doors note pages at once.
#include "host/page_times.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageTimes, KeepsEachCallersLastPageInAPrivateDirectory)
{
    TempDir temp;
    // Two levels below the temporary directory, so the first notePage has to make the parent as
    // well.
    const std::string directory = temp.path() + "/state/quendrix";
    host::PageTimesFile times(directory);
    int64_t minute = 0;
    // A file that does not exist yet means no page is known, and lastPage just returns false.
    EXPECT_FALSE(times.lastPage("ANNA LEE", minute)) << "nothing kept yet";
    std::string error;
    ASSERT_TRUE(times.notePage("ANNA LEE", 100, error)) << error;
    ASSERT_TRUE(times.notePage("BOB", 105, error)) << error;
    ASSERT_TRUE(times.notePage("ANNA LEE", 110, error)) << error;
    // A second object on the same directory shows that the pages come from the file and not from
    // the first object's memory.
    host::PageTimesFile again(directory);  // the next door
    ASSERT_TRUE(again.lastPage("ANNA LEE", minute));
    EXPECT_EQ(minute, 110);
    ASSERT_TRUE(again.lastPage("BOB", minute));
    EXPECT_EQ(minute, 105);
    // Names are compared whole: the start of a kept name is another caller.
    EXPECT_FALSE(again.lastPage("ANNA", minute));
    // Each line is the minute, a tab and the name, latest page first. ANNA LEE's page at 110
    // replaced her line from 100 and moved above BOB's 105.
    EXPECT_EQ(contents(times.path()), "110\tANNA LEE\n105\tBOB\n");
    struct stat info{};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: nobody but the owner may enter
    // the directory or, below, read the file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(times.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PageTimes, IsBoundedAndKeepsANameToOneLine)
{
    TempDir temp;
    host::PageTimesFile times(temp.path());
    std::string error;
    // Ten more callers than the file may hold, with rising minutes, so CALLER 0 to CALLER 9 are
    // the ones to go.
    for (size_t i = 0; i < host::PAGE_TIMES_MAX + 10; ++i) {
        ASSERT_TRUE(times.notePage("CALLER " + std::to_string(i), static_cast<int64_t>(i), error)) << error;
    }
    int64_t minute = 0;
    EXPECT_FALSE(times.lastPage("CALLER 0", minute)) << "the longest ago is forgotten first";
    EXPECT_TRUE(times.lastPage("CALLER 265", minute));
    // Written as it is, this name would break into a second line of the file. The lookup with the
    // same name must still find it, so noting and looking up have to treat names alike.
    ASSERT_TRUE(times.notePage("EVE\nFORGED\t1", 1000, error));
    ASSERT_TRUE(times.lastPage("EVE\nFORGED\t1", minute));
    EXPECT_EQ(minute, 1000);
    EXPECT_FALSE(times.lastPage("FORGED", minute));
    ASSERT_TRUE(times.notePage(std::string(500, 'x'), 1001, error));
    // Each line may take the longest kept name plus 24 bytes: a 64-bit minute has at most 20
    // characters, and the tab and newline make 22.
    EXPECT_LE(contents(times.path()).size(), host::PAGE_TIMES_MAX * (host::PAGE_TIMES_NAME_MAX + 24));
}

TEST(PageTimes, SaysWhyWhenItCannotKeepThem)
{
    TempDir temp;
    // A plain file where a directory is needed makes the failure certain even for root, whom
    // permissions would not stop.
    std::ofstream(temp.file("file")) << "not a directory";
    host::PageTimesFile times(temp.file("file") + "/quendrix");
    std::string error;
    EXPECT_FALSE(times.notePage("ANNA", 1, error));
    EXPECT_NE(error.find("cannot make " + temp.file("file") + "/quendrix"), std::string::npos) << error;
}

TEST(PageTimes, DoorsNotingAtOnceLoseNoCaller)
{
    TempDir temp;
    // The 4 * 25 = 100 names must stay within PAGE_TIMES_MAX; beyond it the oldest would be
    // forgotten by design and the test would fail.
    constexpr int DOORS = 4;
    constexpr int PAGES = 25;
    std::vector<pid_t> doors;
    for (int d = 0; d < DOORS; ++d) {
        // Real processes, because doors share only the file and no lock held in memory could keep
        // them apart.
        pid_t pid = fork();
        if (pid == 0) {
            host::PageTimesFile times(temp.path());
            std::string error;
            bool all = true;
            // notePage stands before the && so that it is still called after an earlier failure.
            for (int p = 0; p < PAGES; ++p) all = times.notePage("NODE " + std::to_string(d) + " CALLER " + std::to_string(p), p, error) && all;
            _exit(all ? 0 : 1);
        }
        doors.push_back(pid);
    }
    for (pid_t pid : doors) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read only after every child has ended. A page missing now was overwritten by another door's
    // update.
    host::PageTimesFile times(temp.path());
    int64_t minute = 0;
    for (int d = 0; d < DOORS; ++d) {
        for (int p = 0; p < PAGES; ++p) {
            EXPECT_TRUE(times.lastPage("NODE " + std::to_string(d) + " CALLER " + std::to_string(p), minute)) << d << " " << p;
        }
    }
}

}  // namespace
