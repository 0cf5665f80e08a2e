#include "host/page_times.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace host {
namespace {

constexpr size_t FILE_MAX = PAGE_TIMES_MAX * (PAGE_TIMES_NAME_MAX + 24);

struct Entry {
    int64_t minute = 0;
    std::string name;
};

// The name as the file keeps it: one field of one line, bounded.
std::string keyOf(std::string_view caller)
{
    std::string key(caller.substr(0, PAGE_TIMES_NAME_MAX));
    std::replace_if(key.begin(), key.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
    return key;
}

// What the file holds; lines that are not ours are skipped. Empty when it cannot be read.
std::vector<Entry> readEntries(const std::string& path)
{
    std::vector<Entry> entries;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return entries;
    std::string text(FILE_MAX, '\0');
    ssize_t n = read(fd, text.data(), text.size());
    close(fd);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    for (size_t start = 0; start < text.size() && entries.size() < PAGE_TIMES_MAX;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut by the bound
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        Entry entry;
        if (tab == std::string_view::npos) continue;
        auto [stop, fault] = std::from_chars(line.data(), line.data() + tab, entry.minute);
        if (fault != std::errc() || stop != line.data() + tab) continue;
        entry.name = std::string(line.substr(tab + 1, PAGE_TIMES_NAME_MAX));
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool makeDirectories(const std::string& directory)
{
    for (size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1)) {
        mkdir(directory.substr(0, slash).c_str(), 0700);
    }
    return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string because(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool PageTimesFile::lastPage(std::string_view caller, int64_t& minute)
{
    const std::string key = keyOf(caller);
    for (const Entry& entry : readEntries(path())) {
        if (entry.name == key) {
            minute = entry.minute;
            return true;
        }
    }
    return false;
}

bool PageTimesFile::notePage(std::string_view caller, int64_t minute, std::string& error)
{
    if (!makeDirectories(directory_)) {
        error = because("cannot make " + directory_);
        return false;
    }
    const std::string lockPath = path() + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        error = because("cannot open " + lockPath);
        return false;
    }
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::vector<Entry> entries = readEntries(path());
    const std::string key = keyOf(caller);
    std::erase_if(entries, [&key](const Entry& entry) { return entry.name == key; });
    entries.push_back({minute, key});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.minute > b.minute; });
    if (entries.size() > PAGE_TIMES_MAX) entries.resize(PAGE_TIMES_MAX);
    std::string text;
    for (const Entry& entry : entries) text += std::to_string(entry.minute) + "\t" + entry.name + "\n";
    const std::string temporary = path() + ".new";
    bool kept = false;
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = because("cannot write " + temporary);
    } else {
        kept = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (!kept) error = because("cannot write " + temporary);
        if (close(fd) != 0 && kept) {
            kept = false;
            error = because("cannot write " + temporary);
        }
        if (kept && rename(temporary.c_str(), path().c_str()) != 0) {
            kept = false;
            error = because("cannot rename " + temporary);
        }
        if (!kept) unlink(temporary.c_str());
    }
    close(lock);
    return kept;
}

}  // namespace host
