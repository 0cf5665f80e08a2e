#include "sysop/web_program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>

#include "common/log_line.h"

namespace host {
namespace {

constexpr std::string_view PROGRAM = "quendrix-web";

std::string runningBinary()
{
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::vector<std::string> webProgramPlaces(std::string_view self, std::string_view binDir)
{
    std::vector<std::string> places;
    if (size_t slash = self.rfind('/'); slash != std::string_view::npos) {
        places.push_back(std::string(self.substr(0, slash + 1)) + std::string(PROGRAM));
    }
    std::string installed = std::string(binDir) + "/" + std::string(PROGRAM);
    if (places.empty() || places.front() != installed) places.push_back(installed);
    return places;
}

int runWebProgram(const std::vector<std::string>& args, std::ostream& err)
{
    std::vector<std::string> places = webProgramPlaces(runningBinary(), QUENDRIX_BINDIR);
    std::vector<char*> argv;
    std::string name(PROGRAM);
    argv.push_back(name.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::string tried;
    for (const std::string& place : places) {
        execv(place.c_str(), argv.data());
        // A program that is there but cannot run is named at once; a missing one sends us on.
        if (errno != ENOENT) {
            writeLogLine(err, "cannot run the web console " + place + ": " + std::strerror(errno));
            return 126;
        }
        tried += (tried.empty() ? "" : " nor ") + place;
    }
    writeLogLine(err, "the web console is not installed: there is no " + tried);
    return 127;
}

}  // namespace host
