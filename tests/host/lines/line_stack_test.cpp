// The whole stack on a real socket: the port layer, the UART driver and its interrupts, the
// emulated UART, the line and its telnet layer, on the host clock, to a far end held by the
// test on loopback TCP.
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/door.h"
#include "host/lines/fd_line.h"
#include "host/host_clock.h"
#include "host/lines/telnet.h"
#include "door/serial/port.h"
#include "tests/support/caller_port.h"
#include "tests/host/lines/line_test_support.h"

namespace {

using namespace std::chrono_literals;

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// The far end as a telnet client: the server's bytes without its commands.
std::string telnetData(host::TelnetState& client, const std::string& wire)
{
    std::string data;
    std::string answers;
    host::telnetDecode(client, {reinterpret_cast<const uint8_t*>(wire.data()), wire.size()}, data, answers);
    return data;
}

// The door's way of waiting for keys: poll the port, and give the time slice away every
// hundred passes that found nothing.
std::string takeKeys(Door& door, size_t count, std::chrono::seconds patience)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int idlePasses = 0;
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (portCharWaiting(door)) {
            received.push_back(static_cast<char>(portReceiveChar(door)));
        } else if (++idlePasses % 100 == 0) {
            door.pc.idle();
        } else {
            door.pc.pause();
        }
    }
    return received;
}

struct Stack {
    explicit Stack(host::LineOptions options) : line({.inFd = sockets.line.get(), .outFd = sockets.line.get()}, options)
    {
        machine.attachLine(1, &line);
        openCallerPort(door, 115200);
    }
    ~Stack() { portClose(door, 1); }

    line_test::Pair sockets = line_test::tcpPair();
    host::FdLine line;
    host::HostClock clock;
    pc::Pc machine{clock};
    Door door{machine};
};

class LineStack : public ::testing::TestWithParam<bool> {};

TEST_P(LineStack, AMebibyteSentByteByByteArrivesIntactAndInOrder)
{
    const bool telnet = GetParam();
    Stack stack({.telnet = telnet});
    const std::string sent = pattern(1 << 20);
    std::string received;
    std::thread farEnd([&] {
        host::TelnetState client;
        char buffer[65536];
        while (received.size() < sent.size()) {
            pollfd request{stack.sockets.peer.get(), POLLIN, 0};
            if (poll(&request, 1, 10'000) <= 0) break;
            ssize_t count = read(stack.sockets.peer.get(), buffer, sizeof buffer);
            if (count <= 0) break;
            std::string wire(buffer, static_cast<size_t>(count));
            received += telnet ? telnetData(client, wire) : wire;
        }
    });
    for (char byte : sent) portSendChar(stack.door, static_cast<uint8_t>(byte));
    portDrainOutput(stack.door);
    stack.line.drain();
    farEnd.join();
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "first difference at " << std::mismatch(sent.begin(), sent.end(), received.begin()).first - sent.begin();
    EXPECT_TRUE(portCarrier(stack.door));
}

std::string protocolName(const ::testing::TestParamInfo<bool>& telnet)
{
    return telnet.param ? "Telnet" : "Raw";
}

INSTANTIATE_TEST_SUITE_P(TelnetAndRaw, LineStack, ::testing::Bool(), protocolName);

TEST(LineStackTelnet, KeysTypedAt115200ArriveIntactAndInOrder)
{
    using namespace host::telnet;
    Stack stack({.telnet = true, .keepDel = true, .keepKeys = true});  // every value as typed
    const std::string typed = pattern(64 * 1024);
    std::thread farEnd([&] {
        // A client in BINARY, as real ones answer the opening; FFh doubled on the wire.
        std::string wire = std::string{char(IAC), char(WILL), char(OPTION_BINARY), char(IAC), char(DO), char(OPTION_BINARY)};
        for (char byte : typed) host::telnetEncode(static_cast<uint8_t>(byte), wire);
        // 115200 bit/s is 11520 characters a second: 576 every 50 ms.
        constexpr size_t SLICE = 576;
        auto next = std::chrono::steady_clock::now();
        for (size_t at = 0; at < wire.size(); at += SLICE) {
            line_test::writeAll(stack.sockets.peer.get(), wire.substr(at, SLICE));
            next += 50ms;
            std::this_thread::sleep_until(next);
        }
    });
    std::string received = takeKeys(stack.door, typed.size(), 60s);
    farEnd.join();
    ASSERT_EQ(received.size(), typed.size());
    EXPECT_TRUE(received == typed) << "first difference at " << std::mismatch(typed.begin(), typed.end(), received.begin()).first - typed.begin();
}

TEST(LineStackTelnet, FFhPassesBothWays)
{
    using namespace host::telnet;
    Stack stack({.telnet = true});
    line_test::readBytes(stack.sockets.peer.get(), 15);  // the opening
    line_test::writeAll(stack.sockets.peer.get(), std::string{'a', char(IAC), char(IAC), 'b'});
    EXPECT_EQ(takeKeys(stack.door, 3, 5s), "a\xFF" "b");
    portSendChar(stack.door, 0xFF);
    portDrainOutput(stack.door);
    stack.line.drain();
    EXPECT_EQ(line_test::readBytes(stack.sockets.peer.get(), 2), "\xFF\xFF");
}

TEST(LineStackRaw, APeerWhoClosesMidTransferDropsCarrierWithinOneService)
{
    Stack stack({});
    for (int i = 0; i < 20'000; ++i) portSendChar(stack.door, 'x');
    line_test::readBytes(stack.sockets.peer.get(), 1000);
    stack.sockets.peer.reset();
    // Once the kernel has the close, a single service must see it.
    pollfd request{stack.sockets.line.get(), POLLIN, 0};
    ASSERT_EQ(poll(&request, 1, 5000), 1);
    ASSERT_TRUE(stack.line.carrier());  // not serviced since (portCarrier itself may service)
    stack.machine.serviceAttachments();
    EXPECT_FALSE(portCarrier(stack.door));
}

}  // namespace
