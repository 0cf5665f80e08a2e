// A line of what happened as each place takes it: a file's stamped with the date, the program,
// the process and the node; a stream's after the program's name; the system log's after the
// node alone, as the system log stamps the rest.
#include "common/log_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

namespace {

const std::string PROCESS = "quendrix[" + std::to_string(getpid()) + "]";

struct LogLineCase {
    const char* name;
    host::LogPlace place;
    uint16_t node;
    std::string expected;  // after the date, for a file's line
};

class LogLineForm : public ::testing::TestWithParam<LogLineCase> {};

TEST_P(LogLineForm, ReadsAsThePlaceTakesIt)
{
    const LogLineCase& c = GetParam();
    host::setLogNode(c.node);
    const std::string line = host::logLine(c.place, "Runtime error 5");
    host::setLogNode(0);
    if (c.place != host::LogPlace::File) {
        EXPECT_EQ(line, c.expected);
        return;
    }
    constexpr size_t STAMP = std::string_view("2027-01-02 22:43:10").size();
    ASSERT_GT(line.size(), STAMP) << line;
    EXPECT_EQ(line.substr(STAMP), " " + c.expected);
    std::tm stamped{};
    const std::string date = line.substr(0, STAMP);
    const char* end = strptime(date.c_str(), "%Y-%m-%d %H:%M:%S", &stamped);
    ASSERT_TRUE(end != nullptr && *end == '\0') << line;
    stamped.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&stamped), std::time(nullptr))), 60.0) << "the local time of now";
}

INSTANTIATE_TEST_SUITE_P(
    Places, LogLineForm,
    ::testing::Values(LogLineCase{"File", host::LogPlace::File, 0, PROCESS + ": Runtime error 5"},
                      LogLineCase{"FileOfANode", host::LogPlace::File, 2, PROCESS + " node 2: Runtime error 5"},
                      LogLineCase{"Stream", host::LogPlace::Stream, 0, "quendrix: Runtime error 5"},
                      LogLineCase{"StreamOfANode", host::LogPlace::Stream, 2, "quendrix: Runtime error 5"},
                      LogLineCase{"Syslog", host::LogPlace::Syslog, 0, "Runtime error 5"},
                      LogLineCase{"SyslogOfANode", host::LogPlace::Syslog, 2, "node 2: Runtime error 5"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LogLine, OnAStreamIsTheStreamsFormEndedByItsLineFeed)
{
    std::ostringstream err;
    host::writeLogLine(err, "no door of yours is running");
    EXPECT_EQ(err.str(), "quendrix: no door of yours is running\n");
}

}  // namespace
