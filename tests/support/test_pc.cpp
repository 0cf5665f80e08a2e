// The test PC's temporary drive.
#include "tests/support/test_pc.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Backs each test machine with its own host directory, created before the constructor body names
// it as drive C and deleted by the destructor; the file helpers work on it directly through host
// paths.
std::string makeTemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quendrix-pc-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
}  // namespace

TestPc::TestPc() : directory(makeTemporaryDirectory())
{
    pc.setDrive('C', directory);
    pc.setCurrentDirectory(directory);
}

TestPc::~TestPc()
{
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void TestPc::writeFile(std::string_view relativePath, std::string_view contents) const
{
    const std::filesystem::path path = pathOf(relativePath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string TestPc::readFile(std::string_view relativePath) const
{
    // A file that cannot be opened reads as an empty string, not an error.
    std::ifstream in(pathOf(relativePath), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void TestPc::makeDirectory(std::string_view relativePath) const { std::filesystem::create_directories(pathOf(relativePath)); }
