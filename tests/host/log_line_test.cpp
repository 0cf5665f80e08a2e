// A line of what happened as each place takes it: a file's stamped with the date, the program,
// the process and the node; a stream's after the program's name; the system log's after the
// node alone, as the system log stamps the rest.
#include "host/log_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <string>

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
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) (.*))"))) << line;
    EXPECT_EQ(parts[2].str(), c.expected);
    std::tm stamped{};
    ASSERT_NE(strptime(parts[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &stamped), nullptr);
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
