// DOS file handles on Linux descriptors: open for reading or appending, block and line
// reads, one-write appends, close, and find first/next over a directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>

#include "pc/open_file.h"
#include "pc/pc.h"

namespace pc {

namespace {
constexpr uint16_t FIRST_HANDLE = 5;  // 0-4 are the standard devices
constexpr uint8_t CTRL_Z = 0x1A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t ALWAYS_FOUND = file_attribute::READ_ONLY | file_attribute::ARCHIVE;

uint16_t dosErrorOf(int error, bool pathKnown)
{
    switch (error) {
    case ENOENT: return pathKnown ? dos_error::FILE_NOT_FOUND : dos_error::PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos_error::PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return dos_error::TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos_error::DISK_WRITE_ERROR;  // a full disk, a quota, ulimit -f
    default: return dos_error::ACCESS_DENIED;
    }
}

// * matches any run of characters, ? any one; letters match without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") return true;  // DOS's "everything", names without a dot included
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::string_view::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || std::toupper(static_cast<unsigned char>(pattern[p])) == std::toupper(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The local time of a change, packed as DOS packs a file's: 1980 is its first year.
void packDosTime(time_t when, uint16_t& time, uint16_t& date)
{
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) return;
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// The DOS attributes of a directory entry, with its size and time; false for what DOS has no
// name for (devices, sockets).
bool attributesOf(const std::string& path, std::string_view name, FindData& entry)
{
    uint8_t& attributes = entry.attributes;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    packDosTime(info.st_mtime, entry.time, entry.date);
    if (S_ISDIR(info.st_mode)) {
        attributes = file_attribute::DIRECTORY;
    } else if (S_ISREG(info.st_mode)) {
        attributes = file_attribute::ARCHIVE;
    } else {
        return false;
    }
    if (!(info.st_mode & S_IWUSR)) attributes |= file_attribute::READ_ONLY;
    if (name.front() == '.') attributes |= file_attribute::HIDDEN;
    entry.size = S_ISREG(info.st_mode) ? static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX)) : 0;
    return true;
}
}  // namespace

OpenFile* Pc::openFile(uint16_t handle)
{
    if (handle < FIRST_HANDLE || size_t{handle} - FIRST_HANDLE >= dos_.files.size()) return nullptr;
    return dos_.files[handle - FIRST_HANDLE].get();
}

uint16_t Pc::dosOpen(std::string_view path, FileMode mode, uint16_t& handle)
{
    std::string linuxPath;
    const bool create = mode == FileMode::AppendOrCreate;
    if (const uint16_t error = resolvePath(path, linuxPath, !create)) return error;
    auto slot = std::find(dos_.files.begin(), dos_.files.end(), nullptr);
    if (slot == dos_.files.end() && dos_.files.size() >= MAX_OPEN_FILES) return dos_error::TOO_MANY_OPEN_FILES;
    // Non-blocking until it is known to be a plain file: a FIFO would hang the open.
    const int flags = (mode == FileMode::Read ? O_RDONLY : O_WRONLY | O_APPEND) | (create ? O_CREAT : 0) | O_CLOEXEC |
                      O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(linuxPath.c_str(), flags, 0600);
    if (fd < 0) return dosErrorOf(errno, true);
    auto file = std::make_unique<OpenFile>(fd, mode);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return dos_error::ACCESS_DENIED;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (slot == dos_.files.end()) slot = dos_.files.insert(dos_.files.end(), nullptr);
    *slot = std::move(file);
    handle = static_cast<uint16_t>(FIRST_HANDLE + (slot - dos_.files.begin()));
    return dos_error::NONE;
}

uint16_t Pc::dosRead(uint16_t handle, std::span<uint8_t> buffer, size_t& count)
{
    count = 0;
    OpenFile* file = openFile(handle);
    if (!file) return dos_error::INVALID_HANDLE;
    if (file->mode != FileMode::Read) return dos_error::ACCESS_DENIED;
    while (count < buffer.size()) {
        const ssize_t ahead = file->refill();
        if (ahead < 0) return dosErrorOf(errno, true);
        if (ahead == 0) break;
        const size_t taken = std::min(buffer.size() - count, static_cast<size_t>(ahead));
        std::copy_n(file->buffer.begin() + static_cast<ptrdiff_t>(file->start), taken, buffer.begin() + static_cast<ptrdiff_t>(count));
        file->start += taken;
        count += taken;
    }
    return dos_error::NONE;
}

uint16_t Pc::dosReadLine(uint16_t handle, std::string& line, bool& endOfFile, size_t maxLength)
{
    line.clear();
    endOfFile = false;
    OpenFile* file = openFile(handle);
    if (!file) return dos_error::INVALID_HANDLE;
    if (file->mode != FileMode::Read) return dos_error::ACCESS_DENIED;
    // The next byte, reading ahead when the buffer is used up; false at the end or on an error.
    uint16_t error = dos_error::NONE;
    auto next = [&](uint8_t& byte, bool take) {
        const ssize_t ahead = file->refill();
        if (ahead < 0) error = dosErrorOf(errno, true);
        if (ahead <= 0) return false;
        byte = file->buffer[file->start];
        if (take) ++file->start;
        return true;
    };
    bool sawAny = false;
    uint8_t byte = 0;
    while (!file->endMarkSeen && next(byte, true)) {
        if (byte == CTRL_Z) {
            file->endMarkSeen = true;
            break;
        }
        sawAny = true;
        if (byte == LF) return dos_error::NONE;
        if (byte == CR) {
            if (next(byte, false) && byte == LF) ++file->start;
            return error;
        }
        if (line.size() < maxLength) line.push_back(static_cast<char>(byte));
    }
    endOfFile = !sawAny;
    return error;
}

uint16_t Pc::dosWrite(uint16_t handle, std::span<const uint8_t> bytes)
{
    if (handle == STANDARD_ERROR && standardErrorOutput_ != nullptr) {
        standardErrorOutput_->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return dos_error::NONE;
    }
    if (handle == STANDARD_ERROR) {
        const size_t room = STANDARD_ERROR_LENGTH - dos_.standardError.size();
        dos_.standardError.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
        return dos_error::NONE;
    }
    OpenFile* file = openFile(handle);
    if (!file) return dos_error::INVALID_HANDLE;
    if (file->mode == FileMode::Read) return dos_error::ACCESS_DENIED;
    // One write with O_APPEND: another node appending to the same log cannot land inside it.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(file->fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        const uint16_t error = dosErrorOf(wrote < 0 ? errno : ENOSPC, true);
        // The part that went in is taken out again, unless another node has appended since.
        struct stat info {};
        const off_t end = lseek(file->fd, 0, SEEK_CUR);
        if (done > 0 && end >= 0 && fstat(file->fd, &info) == 0 && info.st_size == end) {
            int ignored = ftruncate(file->fd, end - static_cast<off_t>(done));
            (void)ignored;  // nothing more to do: the write's error is the one to report
        }
        return error;
    }
    return dos_error::NONE;
}

uint16_t Pc::dosClose(uint16_t handle)
{
    if (!openFile(handle)) return dos_error::INVALID_HANDLE;
    dos_.files[handle - FIRST_HANDLE].reset();
    return dos_error::NONE;
}

uint16_t Pc::dosFindFirst(std::string_view pattern, uint8_t attributes, FindData& found)
{
    found = FindData{};
    const size_t cut = pattern.find_last_of("\\/:");
    const std::string_view directoryPart = cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
    const std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    std::string directory = dos_.currentDirectory;
    if (!directoryPart.empty()) {
        if (const uint16_t error = resolvePath(directoryPart, directory, false)) return error;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), &closedir);
    if (!dir) return dos_error::PATH_NOT_FOUND;
    // Plain files are always found; hidden ones and directories only when asked for.
    const auto excluded = static_cast<uint8_t>(~(attributes | ALWAYS_FOUND));
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !wildcardMatch(namePattern, name)) continue;
        FindData match;
        match.name = name;
        if (!attributesOf(directory + '/' + match.name, name, match)) continue;
        if (match.attributes & excluded) continue;
        found.pending.push_back(std::move(match));
    }
    // Sorted, and kept in reverse so the next match comes off the back.
    std::sort(found.pending.begin(), found.pending.end(), [](const FindData& a, const FindData& b) { return a.name > b.name; });
    return dosFindNext(found);
}

uint16_t Pc::dosFindNext(FindData& found)
{
    if (found.pending.empty()) return dos_error::NO_MORE_FILES;
    FindData next = std::move(found.pending.back());
    found.pending.pop_back();
    found.name = std::move(next.name);
    found.attributes = next.attributes;
    found.size = next.size;
    found.time = next.time;
    found.date = next.date;
    return dos_error::NONE;
}

}  // namespace pc
