/*
 * Runs quendrix web: webCommand reads the words after it and either does one errand and ends, or
 * fills a WebSettings and gives it to runWebServer, whose result becomes the exit status. Listing
 * and unpairing browsers are picked out by the first word, before the options are read; pairing
 * and a new token wait until the option loop is through. Pairing and unpairing ask the running
 * console over its socket, found from the same state directory as the state file. An errand that
 * cannot be done says why on the error stream and returns 1.
 */
#include "sysop/web/web_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <iostream>

#include "common/door_registry.h"
#include "common/log_line.h"
#include "common/web_url.h"
#include "sysop/web/pairing_socket.h"
#include "sysop/web/web_server.h"
#include "sysop/web/web_sign_in.h"
#include "sysop/web/web_state.h"
#include "sysop/web/web_token.h"

namespace host {
namespace {

constexpr std::string_view USAGE =
    "usage: quendrix web [--listen ADDRESS:PORT] [--cert FILE --key FILE] [--web-root DIR]\n"
    "       quendrix web --pair [NAME]\n"
    "       quendrix web --sysops\n"
    "       quendrix web --unpair NAME\n"
    "       quendrix web --new-token\n";

// Follows symbolic links, so a link to a directory counts; a path that stat cannot read does not.
bool isDirectory(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Works byte by byte, so that no control character from a name or an option reaches the terminal
// or the log: a tab becomes one ?, a two-byte UTF-8 letter becomes two.
std::string printable(std::string_view text)
{
    std::string out;
    for (char ch : text) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

// The text starts as - and stays so for zero, a negative time or one that localtime_r cannot
// convert; otherwise it is the local time to the minute, 16 characters for a four-digit year.
std::string localTime(int64_t unix)
{
    const time_t when = static_cast<time_t>(unix);
    struct tm local{};
    char text[32] = "-";
    if (unix > 0 && localtime_r(&when, &local) != nullptr) strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The paired browsers as the state file keeps them: the running console saves each sign-in.
int listSysops(const std::string& statePath, std::ostream& out, std::ostream& err)
{
    WebState state;
    std::string error;
    if (!loadWebState(statePath, state, error)) {
        writeLogLine(err, error);
        return 1;
    }
    if (state.sessions.empty()) {
        out << "No browser is paired (quendrix web --pair NAME pairs one).\n";
        return 0;
    }
    out << "NAME                              PAIRED            LAST SEEN\n";
    for (const SessionRecord& session : state.sessions) {
        std::string name = printable(session.name);
        // Pads to 34 columns, yet leaves at least one space after a longer name: 3 bytes grow to
        // 34, 40 bytes to 41.
        name.resize(std::max<size_t>(name.size() + 1, 34), ' ');
        out << name << localTime(session.paired) << "  " << localTime(session.seen) << '\n';
    }
    return 0;
}

// Through the running console, which hangs up on that sysop's browsers at once; with none
// running, in the state file.
int unpairSysop(const std::string& stateDirectory, const std::string& name, std::ostream& out, std::ostream& err)
{
    size_t ended = 0;
    std::string error;
    const Asked asked = askToUnpair(pairingSocketPath(stateDirectory), name, ended, error);
    // Only NoConsole goes on to the state file. Failed stops here, so that the file is not changed
    // under a console that may still be running.
    if (asked == Asked::Failed) {
        writeLogLine(err, error);
        return 1;
    }
    if (asked == Asked::NoConsole) {
        const std::string path = webStatePath(stateDirectory);
        WebState state;
        if (!loadWebState(path, state, error)) {
            writeLogLine(err, error);
            return 1;
        }
        // Names are compared exactly; every browser of that name goes, and the count decides
        // whether the file is written at all.
        ended = std::erase_if(state.sessions, [&](const SessionRecord& s) { return s.name == name; });
        if (ended > 0 && !saveWebState(path, state, error)) {
            writeLogLine(err, error);
            return 1;
        }
    }
    if (ended == 0) {
        writeLogLine(err, "no browser is paired for " + printable(name) + " (quendrix web --sysops lists them)");
        return 1;
    }
    out << "Unpaired " << printable(name) << ": " << ended << (ended == 1 ? " browser" : " browsers")
        << (asked == Asked::Done ? ", signed out now" : "") << ".\n";
    return 0;
}

}  // namespace

std::string defaultWebRoot()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, so the length it returns builds the string.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string binary(self, static_cast<size_t>(n));
        // /usr/bin/quendrix gives /usr/bin/../share/quendrix/web; the .. is left for the system to
        // resolve.
        std::string installed = binary.substr(0, binary.rfind('/')) + "/../share/quendrix/web";
        if (isDirectory(installed)) return installed;
    }
    return QUENDRIX_SOURCE_WEB;
}

int webCommand(const std::vector<std::string>& words, const WebEnvironment& environment, std::ostream& out,
               std::ostream& err)
{
    WebSettings settings;
    settings.tokenPath = webTokenPath(environment.xdgConfigHome, environment.home);
    std::string listen(DEFAULT_LISTEN);
    bool newToken = false;
    bool pair = false;
    bool named = false;
    std::string name(DEFAULT_SYSOP);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        out << USAGE;
        return 0;
    }
    // Recognised only as the first word; the option loop below does not know them.
    if (!words.empty() && (words[0] == "--sysops" || words[0] == "--unpair")) {
        const bool unpair = words[0] == "--unpair";
        const std::string stateDirectory = stateDoorDirectory(environment.variables);
        if (words.size() != (unpair ? 2u : 1u)) {
            writeLogLine(err, words[0] + (unpair ? " wants the sysop's name alone" : " goes alone"));
            err << USAGE;
            return 1;
        }
        if (stateDirectory.empty()) {
            writeLogLine(err, "no home: nowhere to find the paired browsers");
            return 1;
        }
        if (unpair && !sysopName(words[1])) {
            writeLogLine(err, "the sysop's name is 1 to 32 characters, no control characters");
            return 1;
        }
        return unpair ? unpairSysop(stateDirectory, words[1], out, err)
                      : listSysops(webStatePath(stateDirectory), out, err);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--pair") {
            pair = true;
            // A word starting with -- is the next option, not a name, so --pair alone keeps
            // DEFAULT_SYSOP.
            named = i + 1 < words.size() && !words[i + 1].starts_with("--");
            if (named) name = words[++i];
            continue;
        }
        const bool valued = word == "--listen" || word == "--cert" || word == "--key" || word == "--web-root";
        // Checked before the chain below, whose words[++i] would otherwise read past the end. The
        // value is taken as it stands, and a repeated option keeps its last value.
        if (valued && i + 1 == words.size()) {
            writeLogLine(err, word + " wants a value");
            err << USAGE;
            return 1;
        }
        if (word == "--listen") listen = words[++i];
        else if (word == "--cert") settings.certFile = words[++i];
        else if (word == "--key") settings.keyFile = words[++i];
        else if (word == "--web-root") settings.webRoot = words[++i];
        else if (word == "--new-token") newToken = true;
        else {
            writeLogLine(err, "unknown option " + printable(word));
            err << USAGE;
            return 1;
        }
    }
    // Asked only now, so that --help, --sysops and --unpair work without a place for the token.
    if (settings.tokenPath.empty()) {
        writeLogLine(err, "neither XDG_CONFIG_HOME nor HOME is set: nowhere to keep the console's token");
        return 1;
    }
    std::string error;
    settings.stateDirectory = stateDoorDirectory(environment.variables);
    if (pair) {
        std::string address;
        // --pair Ann is 2 words and passes; --pair Ann --new-token is 3 and is refused.
        if (words.size() != (named ? 2u : 1u)) {
            writeLogLine(err, "--pair goes alone, with the sysop's name at most");
            err << USAGE;
            return 1;
        }
        if (!sysopName(name)) {
            writeLogLine(err, "the sysop's name is 1 to 32 characters, no control characters");
            return 1;
        }
        // An empty state directory skips askForPairing, which leaves error empty; that is how the
        // next line tells the two failures apart.
        if (settings.stateDirectory.empty() ||
            !askForPairing(pairingSocketPath(settings.stateDirectory), name, address, error)) {
            writeLogLine(err, error.empty() ? "no home: nowhere to find the console" : error);
            return 1;
        }
        printPairingAddress(out, address, environment.terminal);
        return 0;
    }
    if (newToken) {
        std::string token;
        // The count is tested first, so that a line with other options in it replaces no token.
        if (words.size() != 1 || !writeNewToken(settings.tokenPath, token, error)) {
            writeLogLine(err, words.size() != 1 ? "--new-token goes alone" : error);
            if (words.size() != 1) err << USAGE;
            return 1;
        }
        out << "A new token is in " << settings.tokenPath
            << "; a running quendrix web takes it at once and prints its address with it.\n";
        return 0;
    }
    // True when just one of the two is given; giving neither is allowed.
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        writeLogLine(err, "TLS wants both --cert FILE and --key FILE");
        return 1;
    }
    if (!parseListen(listen, settings.listen, error)) {
        writeLogLine(err, printable(error));
        return 1;
    }
    if (settings.webRoot.empty()) settings.webRoot = defaultWebRoot();
    // A variable set to nothing counts as not set.
    if (const char* url = environment.variables("QUENDRIX_WEB_URL"); url != nullptr && url[0] != '\0') {
        if (!readWebUrl(url, settings.webUrl, error)) {
            writeLogLine(err, "QUENDRIX_WEB_URL=" + printable(url) + ": " + error);
            return 1;
        }
    }
    std::string notes;
    if (settings.stateDirectory.empty()) {
        writeLogLine(err, "no home: nowhere to keep the paired browsers");
        return 1;
    }
    makeParentDirectories(settings.stateDirectory);
    if (!prepareDoorDirectory(settings.stateDirectory, notes, error)) {
        writeLogLine(err, error);
        return 1;
    }
    err << notes << std::flush;
    settings.terminal = environment.terminal;
    settings.doorDirectories = environment.doorDirectories;
    return runWebServer(settings, out, err);
}

}  // namespace host
