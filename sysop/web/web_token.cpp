// The token file is refused rather than repaired when others could have read it: a token that
// leaked must be replaced, not hidden.
#include "sysop/web/web_token.h"

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "sysop/web/private_file.h"

namespace host {
namespace {

constexpr size_t TOKEN_BYTES = 32;
constexpr size_t TOKEN_FILE_MAX = 256;

bool hexText(std::string_view text)
{
    if (text.size() < 32) return false;  // at least 128 bits
    for (char ch : text) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    }
    return true;
}

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes DIR and its missing parents; the last one private.
bool makeDirectory(const std::string& directory, std::string& error)
{
    for (size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1)) {
        mkdir(directory.substr(0, slash).c_str(), 0700);
    }
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + directory + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string webTokenPath(const char* xdgConfigHome, const char* home)
{
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/quendrix/web-token";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/quendrix/web-token";
    return {};
}

bool readToken(const std::string& path, std::string& token, bool& missing, std::string& error)
{
    std::string text;
    if (!readPrivateFile(path, TOKEN_FILE_MAX, text, missing, error)) {
        error = "the token file: " + error;
        if (error.ends_with("other users")) error += "; remove it (quendrix web makes a new one)";
        else if (error.ends_with(" bytes")) error += ": it holds no token; remove it";
        return false;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!hexText(text)) {
        error = "the token file " + path + " holds no token (at least 32 hex digits); remove it";
        return false;
    }
    token = text;
    return true;
}

bool writeNewToken(const std::string& path, std::string& token, std::string& error)
{
    if (!makeDirectory(parentOf(path), error)) return false;
    std::string fresh = randomHex(TOKEN_BYTES);
    if (fresh.empty()) {
        error = std::string("no random bytes for a token: ") + std::strerror(errno);
        return false;
    }
    if (!writePrivateFile(path, fresh + "\n", error)) return false;
    token = fresh;
    return true;
}

bool loadOrMakeToken(const std::string& path, std::string& token, std::string& error)
{
    bool missing = false;
    if (readToken(path, token, missing, error)) return true;
    return missing && writeNewToken(path, token, error);
}

bool sameSecret(std::string_view a, std::string_view b)
{
    // The length of our own secrets is no secret; their bytes are.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace host
