// The token file is refused rather than repaired when others could have read it: a token that
// leaked must be replaced, not hidden.
#include "host/web/web_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

std::string randomHex(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(random.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : random) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 15]);
    }
    return text;
}

bool readToken(const std::string& path, std::string& token, bool& missing, std::string& error)
{
    missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status{};
    std::string text(TOKEN_FILE_MAX, '\0');
    ssize_t n = -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "the token file " + path + " is not a plain file";
    } else if (status.st_uid != geteuid()) {
        error = "the token file " + path + " belongs to another user";
    } else if ((status.st_mode & 077) != 0) {
        error = "the token file " + path + " may be read by other users; remove it (quendrix web makes a new one)";
    } else {
        n = read(fd, text.data(), text.size());
    }
    close(fd);
    if (n < 0) return false;
    text.resize(static_cast<size_t>(n));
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
    const std::string temporary = path + ".new";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = fresh + "\n";
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    written = fchmod(fd, 0600) == 0 && written;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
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
