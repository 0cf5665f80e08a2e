/*
 * Asks answerHttp() for addresses directly, with no server or socket, against a temporary web root
 * filled afresh for each test. The tests cover which addresses give the page, which file names are
 * served, what a refusal may tell, and the CP437 module, which is made in memory and not read from
 * the root. The headers common to the answers are checked by themselves.
 */
#include "sysop/web/web_http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "common/view/cp437.h"
#include "tests/support/temp_dir.h"

namespace {

class WebHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(root.file("index.html")) << "<html>the console</html>";
        std::ofstream(root.file("console.js")) << "// js";
        std::ofstream(root.file("screen-view.js")) << "// module";
        // It exists, so a 404 for it shows that its kind is refused, not that it is missing.
        std::ofstream(root.file("secret.txt")) << "never served";
    }
    host::HttpAnswer get(const std::string& target) { return host::answerHttp("GET", target, root.path()); }

    test_support::TempDir root;
};

// Nothing in an address is secret, and no answer depends on who asks.
TEST_F(WebHttp, ThePageIsTheSameAtItsAddressesAndSetsNoCookie)
{
    for (const char* path : {"/", "/door/1234", "/pair", "/pair?x=1", "/?token=abc"}) {
        host::HttpAnswer answer = get(path);
        EXPECT_EQ(answer.status, 200u) << path;
        EXPECT_EQ(answer.body, "<html>the console</html>") << path;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
        for (const auto& [name, value] : answer.headers) EXPECT_NE(name, "Set-Cookie") << path;
    }
}

TEST_F(WebHttp, ServesOnlyPlainNamesOfItsKinds)
{
    EXPECT_EQ(get("/console.js").body, "// js");
    EXPECT_EQ(get("/console.js").contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/screen-view.js").body, "// module");
    // Only /console.css fails for want of a file with an allowed name. index.html is there but is
    // served only as the page, a door's address needs a number and nothing after it, and an
    // encoded dot is not taken as part of a name.
    for (const char* path : {"/console.css", "/secret.txt", "/index.html", "/../secret.txt", "/door/", "/door/12a",
                             "/door/1/2", "/.js", "/a/console.js", "/Console.js", "/console.js.txt", "/%2e%2e/x.js"}) {
        EXPECT_EQ(get(path).status, 404u) << path;
    }
    EXPECT_EQ(host::answerHttp("POST", "/", root.path()).status, 405u);
}

// The web root's path is nobody's business.
TEST_F(WebHttp, ANotFoundNamesNoPath)
{
    // Without the page's file even "/" takes the not-found way, so the missing page is checked
    // along with a missing script and an unknown address.
    std::filesystem::remove(root.file("index.html"));
    for (const char* path : {"/", "/missing.js", "/nothing"}) {
        host::HttpAnswer answer = get(path);
        EXPECT_EQ(answer.status, 404u) << path;
        EXPECT_EQ(answer.body.find(root.path()), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find('/'), std::string::npos) << answer.body;
    }
}

// A FIFO nobody writes to would block a plain open() for good, and the server with it.
TEST_F(WebHttp, AFifoOrADirectoryInTheWebRootIsNotServedAndHoldsNothing)
{
    ASSERT_EQ(mkfifo(root.file("stuck.js").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(root.file("folder.css").c_str(), 0700), 0);
    // The requests run on a thread of their own, so that a blocked open() fails the test after
    // five seconds instead of hanging it.
    auto answered = std::async(std::launch::async, [&] {
        return std::pair{get("/stuck.js").status, get("/folder.css").status};
    });
    if (answered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // The future's destructor waits for its thread, so FAIL() alone would hang here. Opening
        // the write end lets the blocked open() return, and closing it gives the reader its end of
        // file.
        close(open(root.file("stuck.js").c_str(), O_WRONLY | O_NONBLOCK));  // lets the stuck reader go
        FAIL() << "the FIFO held the answer";
    }
    EXPECT_EQ(answered.get(), std::pair(404u, 404u));
}

TEST_F(WebHttp, TheCp437ModuleIsMadeFromTheGlyphTable)
{
    host::HttpAnswer answer = get("/cp437.js");
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.contentType, "text/javascript; charset=utf-8");
    const std::string& text = answer.body;
    ASSERT_TRUE(text.starts_with("export const CP437 = [")) << text;
    ASSERT_TRUE(text.ends_with("];\n")) << text;
    // The glyphs include brackets themselves, so the array runs from the first "[" to the last "]"
    // in the text.
    const nlohmann::json table = nlohmann::json::parse(text.substr(text.find('['), text.rfind(']') - text.find('[') + 1));
    ASSERT_EQ(table.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        std::string glyph;
        host::appendUtf8(glyph, host::cp437ToUnicode(static_cast<uint8_t>(byte)));
        EXPECT_EQ(table[byte], glyph) << byte;
    }
    EXPECT_EQ(table[0x01], "\u263A");
    // A glyph beyond ASCII must therefore stand as a JSON escape, which the parse above has
    // already turned back into the character.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) != 0; }))
        << "ASCII only, whatever the page's charset";
}

TEST_F(WebHttp, EveryAnswerForbidsForeignContentAndCaching)
{
    // Each header is looked for by name and exact value, so their order and any further headers do
    // not matter.
    bool csp = false, nosniff = false, noStore = false;
    for (const auto& [name, value] : host::commonHeaders()) {
        csp = csp || (name == "Content-Security-Policy" && value == "default-src 'self'; connect-src 'self'");
        nosniff = nosniff || (name == "X-Content-Type-Options" && value == "nosniff");
        noStore = noStore || (name == "Cache-Control" && value == "no-store");
    }
    EXPECT_TRUE(csp && nosniff && noStore);
}

}  // namespace
