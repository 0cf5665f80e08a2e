// serial: lines on a pty's slave, which takes termios like a serial port (but has no modem
// lines), and the pty kind.
#include "host/lines/serial_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/lines/line_config.h"
#include "host/lines/pty_line.h"
#include "tests/host/lines/line_test_support.h"

namespace {

using line_test::Fd;

std::string takeWhenArrived(pc::Line& line, size_t count)
{
    std::string got;
    uint8_t byte = 0;
    for (int attempt = 0; attempt < 200 && got.size() < count; ++attempt) {
        line.service();
        while (line.takeByte(byte)) got.push_back(static_cast<char>(byte));
        if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
}

// A hang-up also reaches a pty a moment later.
bool carrierLost(pc::Line& line)
{
    for (int attempt = 0; attempt < 200 && line.carrier(); ++attempt) {
        line.service();
        if (line.carrier()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !line.carrier();
}

struct SerialOnPty : ::testing::Test {
    void SetUp() override
    {
        master = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        grantpt(master.get());
        unlockpt(master.get());
        slaveName = ptsname(master.get());
        // Held open by the test, as the far side of a cable is always there.
        slave = Fd(open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        std::string error;
        line = host::openLine("serial:" + slaveName, error);
        ASSERT_NE(line, nullptr) << error;
    }
    termios mode() const
    {
        termios now{};
        tcgetattr(slave.get(), &now);
        return now;
    }

    Fd master;
    Fd slave;
    std::string slaveName;
    std::unique_ptr<pc::Line> line;
};

TEST_F(SerialOnPty, TheDivisorsSpeedReachesTheDevice)
{
    line->setLineControl(9600, 0x03);
    termios now = mode();
    EXPECT_EQ(cfgetospeed(&now), B9600);
    EXPECT_EQ(cfgetispeed(&now), B9600);
    line->setLineControl(115200 / 1047, 0x03);  // 110 bit/s, as the divisor gives it
    now = mode();
    EXPECT_EQ(cfgetospeed(&now), B110);
}

TEST_F(SerialOnPty, OpensRawWithModemControlAndDtrKeptAtClose)
{
    termios now = mode();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(now.c_cflag & (CLOCAL | HUPCL), 0u);
    EXPECT_TRUE(now.c_cflag & CREAD);
    EXPECT_TRUE(now.c_cflag & CRTSCTS);
}

TEST_F(SerialOnPty, CarriesBytesAndLosesCarrierWhenTheFarSideGoes)
{
    // A pty has no modem lines: carrier and CTS stay up until the far side hangs up.
    line->setModemControl(true, true);
    EXPECT_TRUE(line->carrier());
    EXPECT_TRUE(line->clearToSend());
    line->putByte(0xFF);
    line->service();
    EXPECT_EQ(line_test::readBytes(master.get(), 1), "\xFF");
    line_test::writeAll(master.get(), "\xFF\r");
    EXPECT_EQ(takeWhenArrived(*line, 2), "\xFF\r");
    master.reset();
    slave.reset();
    EXPECT_TRUE(carrierLost(*line));
}

TEST(SerialLine, LineControlSetsTheFrame)
{
    struct FrameCase {
        uint8_t lineControl;
        tcflag_t size;
        tcflag_t flags;  // of CSTOPB, PARENB, PARODD, CMSPAR
    };
    const std::vector<FrameCase> cases{
        {0x03, CS8, 0},                         // 8N1
        {0x02, CS7, 0},                         // 7N1
        {0x1A, CS7, PARENB},                    // 7E1
        {0x0B, CS8, PARENB | PARODD},           // 8O1
        {0x07, CS8, CSTOPB},                    // 8N2
        {0x00, CS5, 0},                         // 5N1
        {0x2A, CS7, PARENB | PARODD | CMSPAR},  // 7M1
        {0x3A, CS7, PARENB | CMSPAR},           // 7S1
    };
    for (const FrameCase& c : cases) {
        // A pty keeps only 8N1, so the frame is checked on the settings themselves.
        termios now{};
        now.c_cflag = CS8 | PARENB | CREAD;
        host::setFrame(now, 38400, c.lineControl);
        EXPECT_EQ(cfgetospeed(&now), B38400);
        EXPECT_TRUE(now.c_cflag & CREAD);
        EXPECT_EQ(now.c_cflag & CSIZE, c.size) << "LCR " << int(c.lineControl);
        EXPECT_EQ(now.c_cflag & (CSTOPB | PARENB | PARODD | CMSPAR), c.flags) << "LCR " << int(c.lineControl);
    }
}

TEST(SerialLine, NearestStandardSpeed)
{
    const std::vector<std::pair<uint32_t, speed_t>> cases{
        {1, B50},         {110, B110},     {134, B134},         {300, B300},         {2400, B2400},
        {7200, B9600},    {28800, B38400}, {57600, B57600},     {76800, B57600},     {115200, B115200},
        {230400, B230400}, {0, B50},       {5'000'000, B4000000},
    };
    for (const auto& [bps, code] : cases) EXPECT_EQ(host::nearestStandardSpeed(bps), code) << bps;
}

TEST(PtyLine, WaitsForATerminalAndLosesCarrierWhenItCloses)
{
    std::string name;
    std::string error;
    Fd master(host::openPty(name, error));
    ASSERT_GE(master.get(), 0) << error;
    auto attached = std::async(std::launch::async, [&] { return host::waitForPtyAttach(master.get(), error); });
    EXPECT_EQ(attached.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    Fd terminal(open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(attached.get()) << error;

    int fd = master.release();
    host::FdLine line({.inFd = fd, .outFd = fd, .owned = true}, {});
    line.putByte('x');
    line.service();
    EXPECT_EQ(line_test::readBytes(terminal.get(), 2, 200), "x");  // raw: no CR added, nothing echoed
    line_test::writeAll(terminal.get(), "k");
    EXPECT_EQ(takeWhenArrived(line, 1), "k");
    terminal.reset();
    EXPECT_TRUE(carrierLost(line));
}

}  // namespace
