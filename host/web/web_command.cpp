#include "host/web/web_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <iostream>

#include "host/attach/door_registry.h"
#include "host/attach/web_url.h"
#include "host/web/pairing_socket.h"
#include "host/web/web_server.h"
#include "host/web/web_sign_in.h"
#include "host/web/web_token.h"

namespace host {
namespace {

constexpr std::string_view USAGE =
    "usage: quendrix web [--listen ADDRESS:PORT] [--cert FILE --key FILE] [--web-root DIR]\n"
    "       quendrix web --pair [NAME]\n"
    "       quendrix web --new-token\n";

bool isDirectory(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string printable(std::string_view text)
{
    std::string out;
    for (char ch : text) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

}  // namespace

std::string defaultWebRoot()
{
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string binary(self, static_cast<size_t>(n));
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
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--pair") {
            pair = true;
            named = i + 1 < words.size() && !words[i + 1].starts_with("--");
            if (named) name = words[++i];
            continue;
        }
        const bool valued = word == "--listen" || word == "--cert" || word == "--key" || word == "--web-root";
        if (valued && i + 1 == words.size()) {
            err << "quendrix: " << word << " wants a value\n" << USAGE;
            return 1;
        }
        if (word == "--listen") listen = words[++i];
        else if (word == "--cert") settings.certFile = words[++i];
        else if (word == "--key") settings.keyFile = words[++i];
        else if (word == "--web-root") settings.webRoot = words[++i];
        else if (word == "--new-token") newToken = true;
        else {
            err << "quendrix: unknown option " << printable(word) << '\n' << USAGE;
            return 1;
        }
    }
    if (settings.tokenPath.empty()) {
        err << "quendrix: neither XDG_CONFIG_HOME nor HOME is set: nowhere to keep the console's token\n";
        return 1;
    }
    std::string error;
    settings.stateDirectory = stateDoorDirectory(environment.variables);
    if (pair) {
        std::string address;
        if (words.size() != (named ? 2u : 1u)) {
            err << "quendrix: --pair goes alone, with the sysop's name at most\n" << USAGE;
            return 1;
        }
        if (!sysopName(name)) {
            err << "quendrix: the sysop's name is 1 to 32 characters, no control characters\n";
            return 1;
        }
        if (settings.stateDirectory.empty() ||
            !askForPairing(pairingSocketPath(settings.stateDirectory), name, address, error)) {
            err << "quendrix: " << (error.empty() ? "no home: nowhere to find the console" : error) << '\n';
            return 1;
        }
        printPairingAddress(out, address, environment.terminal);
        return 0;
    }
    if (newToken) {
        std::string token;
        if (words.size() != 1 || !writeNewToken(settings.tokenPath, token, error)) {
            err << (words.size() != 1 ? "quendrix: --new-token goes alone\n" + std::string(USAGE) : "quendrix: " + error + "\n");
            return 1;
        }
        out << "A new token is in " << settings.tokenPath
            << "; a running quendrix web takes it at once and prints its address with it.\n";
        return 0;
    }
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        err << "quendrix: TLS wants both --cert FILE and --key FILE\n";
        return 1;
    }
    if (!parseListen(listen, settings.listen, error)) {
        err << "quendrix: " << printable(error) << '\n';
        return 1;
    }
    if (settings.webRoot.empty()) settings.webRoot = defaultWebRoot();
    if (const char* url = environment.variables("QUENDRIX_WEB_URL"); url != nullptr && url[0] != '\0') {
        if (!readWebUrl(url, settings.webUrl, error)) {
            err << "quendrix: QUENDRIX_WEB_URL=" << printable(url) << ": " << error << '\n';
            return 1;
        }
    }
    std::string notes;
    if (settings.stateDirectory.empty()) {
        err << "quendrix: no home: nowhere to keep the paired browsers\n";
        return 1;
    }
    makeParentDirectories(settings.stateDirectory);
    if (!prepareDoorDirectory(settings.stateDirectory, notes, error)) {
        err << "quendrix: " << error << '\n';
        return 1;
    }
    err << notes << std::flush;
    settings.terminal = environment.terminal;
    settings.doorDirectories = environment.doorDirectories;
    return runWebServer(settings, out, err);
}

}  // namespace host
