// DOS paths on the Linux file system: drive letters stand for directories, "\" and "/"
// separate components, and a component that does not exist as written is looked up
// without regard to case. ".." is refused so that no path climbs out of its drive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "pc/pc.h"

namespace pc {

namespace {
constexpr size_t NAME_MAX_BYTES = 255;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool exists(const std::string& path, bool& isDirectory)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

// The name in directory that matches component, exactly or else without regard to case
// (the first in byte order when several differ only in case); empty when none does.
std::string findComponent(const std::string& directory, std::string_view component)
{
    std::string name(component);
    struct stat info {};
    if (lstat((directory + '/' + name).c_str(), &info) == 0) return name;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), &closedir);
    if (!dir) return {};
    name.clear();
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (sameIgnoringCase(candidate, component) && (name.empty() || candidate < name)) name = candidate;
    }
    return name;
}
}  // namespace

void Pc::setDrive(char letter, std::string directory)
{
    const int upper = std::toupper(static_cast<unsigned char>(letter));
    if (upper < 'A' || upper > 'Z') return;
    drives_[upper - 'A'] = std::move(directory);
}

void Pc::setCurrentDirectory(std::string directory) { currentDirectory_ = std::move(directory); }

uint16_t Pc::resolvePath(std::string_view dosPath, std::string& linuxPath, bool mustExist) const
{
    if (dosPath.find('\0') != std::string_view::npos) return dos_error::PATH_NOT_FOUND;
    std::string path = currentDirectory_;
    const bool hasDrive = dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]));
    const bool rooted = !hasDrive && !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
    if (hasDrive || rooted) {
        // A drive stands for its directory; a rooted path without one is on drive C.
        const int letter = hasDrive ? std::toupper(static_cast<unsigned char>(dosPath[0])) : 'C';
        path = drives_[letter - 'A'];
        if (path.empty()) return dos_error::PATH_NOT_FOUND;
        if (hasDrive) dosPath.remove_prefix(2);
    }
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= dosPath.size()) {
        size_t end = dosPath.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = dosPath.size();
        const std::string_view component = dosPath.substr(start, end - start);
        if (component == "..") return dos_error::PATH_NOT_FOUND;
        if (component.size() > NAME_MAX_BYTES) return dos_error::PATH_NOT_FOUND;
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    if (components.empty()) {
        // No name at all, or the drive or directory itself, which is no file.
        if (mustExist) return dosPath.empty() && !hasDrive ? dos_error::FILE_NOT_FOUND : dos_error::ACCESS_DENIED;
        linuxPath = path;
        return dos_error::NONE;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::string name = findComponent(path, components[i]);
        if (name.empty()) {
            if (!last) return dos_error::PATH_NOT_FOUND;
            if (mustExist) return dos_error::FILE_NOT_FOUND;
            name = components[i];
        }
        path += '/';
        path += name;
        if (path.size() >= PATH_MAX) return dos_error::PATH_NOT_FOUND;
        bool isDirectory = false;
        if (!last && (!exists(path, isDirectory) || !isDirectory)) return dos_error::PATH_NOT_FOUND;
    }
    linuxPath = path;
    return dos_error::NONE;
}

}  // namespace pc
