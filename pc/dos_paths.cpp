// DOS paths on the Linux file system: drive letters stand for directories, "\" and "/"
// separate components, and a component that does not exist as written is looked up
// without regard to case. ".." goes up as DOS goes up and stays at a drive's root, so no
// path climbs out of the directory its drive stands for.
#include <dirent.h>
#include <stdlib.h>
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

std::string realPath(const std::string& path)
{
    std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), &free);
    return real ? std::string(real.get()) : std::string();
}

bool isWithin(const std::string& directory, const std::string& path)
{
    if (!path.starts_with(directory)) return false;
    return path.size() == directory.size() || directory.ends_with('/') || path[directory.size()] == '/';
}

// The directory a path stands on, and the names below it that ".." may take away.
struct PathStart {
    std::string root;
    std::vector<std::string> names;
};

// The current directory as a place on the drive that holds it (the deepest such drive), so
// ".." climbs to that drive's root and no further; held by no drive, it is a root itself.
PathStart currentPlace(const std::string& currentDirectory, const std::array<std::string, 26>& drives)
{
    const std::string current = realPath(currentDirectory);
    std::string drive;
    for (const std::string& directory : drives) {
        if (directory.empty()) continue;
        const std::string real = realPath(directory);
        if (!real.empty() && !current.empty() && isWithin(real, current) && real.size() > drive.size()) drive = real;
    }
    if (drive.empty()) return {currentDirectory, {}};
    PathStart start{drive, {}};
    size_t at = drive.size();
    while (at < current.size()) {
        const size_t from = current.find_first_not_of('/', at);
        if (from == std::string::npos) break;
        at = std::min(current.find('/', from), current.size());
        start.names.push_back(current.substr(from, at - from));
    }
    return start;
}
}  // namespace

void Pc::setDrive(char letter, std::string directory)
{
    const int upper = std::toupper(static_cast<unsigned char>(letter));
    if (upper < 'A' || upper > 'Z') return;
    dos_.drives[upper - 'A'] = std::move(directory);
}

void Pc::setCurrentDirectory(std::string directory) { dos_.currentDirectory = std::move(directory); }

uint16_t Pc::resolvePath(std::string_view dosPath, std::string& linuxPath, bool mustExist) const
{
    if (dosPath.find('\0') != std::string_view::npos) return dos_error::PATH_NOT_FOUND;
    const bool hasDrive = dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]));
    const bool rooted = !hasDrive && !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
    PathStart start{dos_.currentDirectory, {}};
    if (hasDrive || rooted) {
        // A drive stands for its directory; a rooted path without one is on drive C.
        const int letter = hasDrive ? std::toupper(static_cast<unsigned char>(dosPath[0])) : 'C';
        start.root = dos_.drives[letter - 'A'];
        if (start.root.empty()) return dos_error::PATH_NOT_FOUND;
        if (hasDrive) dosPath.remove_prefix(2);
    }
    std::vector<std::string_view> given;
    size_t from = 0;
    while (from <= dosPath.size()) {
        size_t end = dosPath.find_first_of("\\/", from);
        if (end == std::string_view::npos) end = dosPath.size();
        const std::string_view component = dosPath.substr(from, end - from);
        if (component.size() > NAME_MAX_BYTES) return dos_error::PATH_NOT_FOUND;
        if (!component.empty() && component != ".") given.push_back(component);
        from = end + 1;
    }
    // Only a relative path that goes up needs to know where the current directory stands.
    const bool goesUp = std::find(given.begin(), given.end(), "..") != given.end();
    if (goesUp && !hasDrive && !rooted) start = currentPlace(dos_.currentDirectory, dos_.drives);
    std::vector<std::string> components = std::move(start.names);
    for (const std::string_view component : given) {
        if (component != "..") {
            components.emplace_back(component);
        } else if (!components.empty()) {
            components.pop_back();
        }
    }
    std::string path = start.root;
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
