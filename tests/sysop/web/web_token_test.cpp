/*
 * Tests the file that holds the console's token: where it lives, how it is made, and when it is
 * refused. loadOrMakeToken returns the token already at a path or makes one if there is none,
 * while writeNewToken replaces it. A file that is readable by others, malformed, reached through a
 * link or owned by someone else gives an error and no replacement. The tests work on real files in
 * a temporary directory, since modes and owners are part of what is checked.
 */
#include "sysop/web/web_token.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

// Permission bits only. If the path does not exist, the zeroed status yields 0, which fails the
// comparisons below.
mode_t modeOf(const std::string& path)
{
    struct stat status{};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

TEST(WebToken, LivesInTheUsersConfigurationDirectory)
{
    EXPECT_EQ(host::webTokenPath("/home/jo/.cfg", "/home/jo"), "/home/jo/.cfg/quendrix/web-token");
    EXPECT_EQ(host::webTokenPath(nullptr, "/home/jo"), "/home/jo/.config/quendrix/web-token");
    // A relative configuration directory is ignored as if it were unset, so the path does not
    // depend on where the program was started.
    EXPECT_EQ(host::webTokenPath("relative", "/home/jo"), "/home/jo/.config/quendrix/web-token");
    // With neither directory known there is no path, and the empty string says so.
    EXPECT_EQ(host::webTokenPath(nullptr, nullptr), "");
}

TEST(WebToken, IsMadeOnceFromRandomBytesAndKeptPrivate)
{
    TempDir temp;
    const std::string path = temp.file("config/quendrix/web-token");
    std::string token;
    std::string error;
    ASSERT_TRUE(host::loadOrMakeToken(path, token, error)) << error;
    EXPECT_EQ(token.size(), 64u) << "256 bits in hex";
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(modeOf(path), 0600u);
    // The directory is private too, not just the file in it.
    EXPECT_EQ(modeOf(temp.file("config/quendrix")), 0700u);
    std::string again;
    ASSERT_TRUE(host::loadOrMakeToken(path, again, error)) << error;
    EXPECT_EQ(again, token) << "kept across starts";
    std::string fresh;
    ASSERT_TRUE(host::writeNewToken(path, fresh, error)) << error;
    EXPECT_NE(fresh, token);
    // Reads the file again, which shows that writeNewToken stored the new token and did not merely
    // return it.
    ASSERT_TRUE(host::loadOrMakeToken(path, again, error));
    EXPECT_EQ(again, fresh);
    EXPECT_NE(host::randomHex(16), host::randomHex(16));
}

struct BadTokenFile {
    const char* name;
    mode_t mode;
    const char* content;
    // A fragment of the expected error. It tells the causes apart, so a file refused for the wrong
    // reason fails the test.
    const char* reason;
};

class WebTokenRefused : public ::testing::TestWithParam<BadTokenFile> {};

TEST_P(WebTokenRefused, AndNotReplaced)
{
    TempDir temp;
    const std::string path = temp.file("web-token");
    std::ofstream(path) << GetParam().content;
    // Done after writing, because the umask would otherwise have a say in the mode.
    chmod(path.c_str(), GetParam().mode);
    std::string token;
    std::string error;
    EXPECT_FALSE(host::loadOrMakeToken(path, token, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    std::ifstream in(path);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must be left byte for byte as it was, so that a mistake in it can be looked into
    // and nothing is overwritten unasked.
    EXPECT_EQ(kept, GetParam().content);
}

// The first two rows differ only in mode, and 0640 shows that reading by the group alone is enough
// to refuse. The long row has four times 64 digits, then 16 more and a line feed, 273 bytes in
// all; reading just the first 256 would miss the excess.
INSTANTIATE_TEST_SUITE_P(Files, WebTokenRefused,
                         ::testing::Values(BadTokenFile{"OthersMayRead", 0644, "0123456789abcdef0123456789abcdef\n",
                                                        "read by other users"},
                                           BadTokenFile{"GroupMayRead", 0640, "0123456789abcdef0123456789abcdef\n",
                                                        "read by other users"},
                                           BadTokenFile{"TooShort", 0600, "0123456789abcdef\n", "holds no token"},
                                           BadTokenFile{"NotHex", 0600, "this is not a token at all, no no\n",
                                                        "holds no token"},
                                           // Its first 256 bytes would pass for a token.
                                           BadTokenFile{"LongerThan256Bytes", 0600,
                                                        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                                        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                                        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                                        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                                        "0123456789abcdef\n",
                                                        "longer than 256 bytes"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WebToken, RefusesALinkAndAFileOfAnotherUser)
{
    TempDir temp;
    const std::string target = temp.file("elsewhere");
    std::ofstream(target) << "0123456789abcdef0123456789abcdef\n";
    // The target is private and belongs to the running user, so neither its mode nor its owner can
    // explain the refusal of the link.
    chmod(target.c_str(), 0600);
    const std::string link = temp.file("web-token");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string token;
    std::string error;
    EXPECT_FALSE(host::loadOrMakeToken(link, token, error));
    // The link has been checked by now, so an ordinary user skips only the part about ownership.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    // Goes to the target directly, since through the link the refusal could come from the link.
    EXPECT_FALSE(host::loadOrMakeToken(target, token, error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

// The pairs differ in the last character, in the first, in length after a common start, and by one
// side being empty. A comparison that stops at the end of the shorter text would fail the last
// three.
TEST(WebToken, SecretsCompareWhole)
{
    EXPECT_TRUE(host::sameSecret("abcdef", "abcdef"));
    EXPECT_FALSE(host::sameSecret("abcdef", "abcdeF"));
    EXPECT_FALSE(host::sameSecret("abcdef", "Abcdef"));
    EXPECT_FALSE(host::sameSecret("abcdef", "abcde"));
    EXPECT_FALSE(host::sameSecret("", "abcdef"));
    EXPECT_FALSE(host::sameSecret("abcdef", ""));
}

}  // namespace
