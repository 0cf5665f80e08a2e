// A listen: or pty line made ready answers nobody until the door uses its port: a caller who
// comes before is refused, the door's raise of DTR answers with the hooks around the wait,
// and a wait that a hang-up ends is told to the hooks once, the line left without carrier.
#include "host/lines/answering_line.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "common/hangup.h"
#include "tests/host/lines/line_test_support.h"

namespace {

// What the hooks saw, in order.
struct HookLog {
    std::vector<std::string> events;
    host::AnswerHooks hooks()
    {
        return {[this] { events.push_back("before"); }, [this] { events.push_back("after"); },
                [this](const std::string& error) { events.push_back("failed: " + error); }};
    }
};

std::unique_ptr<host::AnsweringLine> prepared(const std::string& value)
{
    host::LineValue parsed;
    std::string error;
    EXPECT_TRUE(host::parseLineValue(value, parsed, error)) << error;
    std::unique_ptr<host::AnsweringLine> line = host::AnsweringLine::prepare(parsed, "COM1", error);
    EXPECT_NE(line, nullptr) << error;
    return line;
}

TEST(AnsweringLine, RefusesCallersUntilTheDoorRaisesDtr)
{
    const int port = line_test::freePort();
    std::unique_ptr<host::AnsweringLine> line = prepared("listen:127.0.0.1:" + std::to_string(port) + ",raw,cp437");
    ASSERT_NE(line, nullptr);
    HookLog log;
    line->setHooks(log.hooks());
    // What the machine does with every line while the door starts, and a DTR the door drops:
    // none of it answers.
    line->service();
    line->drain();
    line->setModemControl(false, true);
    EXPECT_LT(line->waitHandle().fd, 0);
    EXPECT_LT(line_test::connectLoopbackOnce(port).get(), 0);
    EXPECT_TRUE(log.events.empty());

    std::future<line_test::Fd> caller =
        std::async(std::launch::async, [port] { return line_test::connectLoopback(port); });
    line->setModemControl(true, true);  // the UART driver's open
    line_test::Fd far = caller.get();
    ASSERT_GE(far.get(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(line->carrier());
    line->putByte('A');
    line->drain();
    EXPECT_EQ(line_test::readBytes(far.get(), 1), "A");
    line_test::writeAll(far.get(), "k");
    uint8_t byte = 0;
    for (int attempt = 0; attempt < 100 && !line->hasByte(); ++attempt) line->service();
    ASSERT_TRUE(line->takeByte(byte));
    EXPECT_EQ(byte, 'k');
}

TEST(AnsweringLine, AWaitThatAHangupEndsIsTheHooksOnceAndLeavesNoCarrier)
{
    std::unique_ptr<host::AnsweringLine> line = prepared("pty");
    ASSERT_NE(line, nullptr);
    HookLog log;
    line->setHooks(log.hooks());
    // The purge of a FOSSIL the BBS left open reads the line: the first use answers.
    std::future<bool> answering = std::async(std::launch::async, [&] {
        uint8_t byte = 0;
        return line->takeByte(byte);
    });
    // The wait counts the hang-ups from its start: one comes until it has ended.
    do {
        host::noteHangup();
    } while (answering.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    EXPECT_FALSE(answering.get());
    EXPECT_EQ(log.events, (std::vector<std::string>{"before", "after",
                                                    "failed: hung up while waiting for a terminal on the pty"}));
    EXPECT_FALSE(line->carrier());
    line->setModemControl(true, true);  // no second wait
    line->putByte('x');
    EXPECT_EQ(log.events.size(), 3u);
}

}  // namespace
