/*
 * Tests the sign-in of browsers from pairing code to session, and what of it outlasts the process.
 * A WebSignIn must be started with a state file and a token before use; pairingCode then issues a
 * code, withCode trades it for a session, and withSession recognizes that session later. Restarts
 * are played by letting one object go out of scope and starting another on the same path. Sessions
 * survive that only under the same token.
 */
#include "sysop/web/web_sign_in.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sysop/web/web_state.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string TOKEN(64, 'a');

class WebSignInTest : public ::testing::Test {
protected:
    // The same path for each call within a test, which is what lets a second WebSignIn find the
    // first one's state.
    std::string path() const { return host::webStatePath(temp.path()); }
    test_support::TempDir temp;
    std::ostringstream err;
};

TEST_F(WebSignInTest, APairedBrowserIsSignedInAgainAfterARestart)
{
    // Declared outside the block because the id, like a browser's cookie, has to outlive the first
    // WebSignIn.
    std::string session;
    {
        host::WebSignIn signIn(err);
        std::string error;
        ASSERT_TRUE(signIn.start(path(), TOKEN, 1000, error)) << error;
        const std::string code = signIn.pairingCode("anna", 1000);
        host::WebSignIn::Result paired = signIn.withCode(code, 1001);
        ASSERT_TRUE(paired.signedIn) << paired.why;
        EXPECT_EQ(paired.name, "anna");
        session = paired.session;
        EXPECT_FALSE(signIn.withCode(code, 1002).signedIn) << "a pairing code signs in once";
    }
    struct stat status{};
    ASSERT_EQ(stat(path().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(path());
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.find(session), std::string::npos) << "only the hash is kept";
    EXPECT_NE(kept.find(host::sha256Hex(session)), std::string::npos);

    host::WebSignIn restarted(err);
    std::string error;
    ASSERT_TRUE(restarted.start(path(), TOKEN, 2000, error)) << error;
    host::WebSignIn::Result again = restarted.withSession(session, 2000);
    EXPECT_TRUE(again.signedIn) << again.why;
    EXPECT_EQ(again.name, "anna");
    EXPECT_FALSE(restarted.withSession(std::string(64, 'f'), 2000).signedIn);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WebSignInTest, ANewTokenEndsEverySessionEvenWhileTheConsoleWasDown)
{
    std::string session;
    {
        host::WebSignIn signIn(err);
        std::string error;
        ASSERT_TRUE(signIn.start(path(), TOKEN, 1000, error));
        session = signIn.withCode(signIn.pairingCode("anna", 1000), 1000).session;
    }
    host::WebSignIn other(err);
    std::string error;
    // Starting with another token succeeds; the old sessions are dropped without an error.
    ASSERT_TRUE(other.start(path(), std::string(64, 'b'), 1000, error));
    EXPECT_FALSE(other.withSession(session, 1000).signedIn);

    const std::string fresh = other.withCode(other.pairingCode("bob", 1000), 1000).session;
    ASSERT_TRUE(other.withSession(fresh, 1000).signedIn);
    // The same rule while running: a session that worked one line earlier ends with the token.
    other.endAll(std::string(64, 'c'));
    EXPECT_FALSE(other.withSession(fresh, 1000).signedIn);
}

TEST_F(WebSignInTest, AStateFileOthersMayReadIsRefused)
{
    std::ofstream(path()) << "{}";
    // Set explicitly, since the mode of a newly created file depends on the umask.
    chmod(path().c_str(), 0644);
    host::WebSignIn signIn(err);
    std::string error;
    EXPECT_FALSE(signIn.start(path(), TOKEN, 0, error));
    EXPECT_NE(error.find("read by other users"), std::string::npos) << error;
    // With the mode put right, only the content is left to object to. Rewriting an existing file
    // keeps its mode, so the order of these two lines does not matter.
    chmod(path().c_str(), 0600);
    std::ofstream(path()) << "not json";
    EXPECT_FALSE(signIn.start(path(), TOKEN, 0, error));
    EXPECT_NE(error.find("not the console's state"), std::string::npos) << error;
}

struct NameCase {
    const char* name;
    const char* text;
    bool valid;
};

class SysopName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SysopName, IsShortAndPrintable) { EXPECT_EQ(host::sysopName(GetParam().text), GetParam().valid); }

// The limit is 32: Longest has 26 letters and 6 digits, TooLong one digit more. Bytes above 0x7F
// pass, as in Utf8, but control characters and 0x7F itself do not.
INSTANTIATE_TEST_SUITE_P(Names, SysopName,
                         ::testing::Values(NameCase{"Plain", "anna", true}, NameCase{"Utf8", "J\xC3\xB6rg", true},
                                           NameCase{"Empty", "", false},
                                           NameCase{"Longest", "abcdefghijklmnopqrstuvwxyz012345", true},
                                           NameCase{"TooLong", "abcdefghijklmnopqrstuvwxyz0123456", false},
                                           NameCase{"Control", "an\nna", false}, NameCase{"Delete", "an\x7Fna", false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
