#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out.good()) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FixturePath(const std::string& relative)
{
    return std::string(ZANDREL_TEST_DATA) + "/" + relative;
}

std::string ImageFixture(const std::string& name)
{
    const std::string images = FixturePath("images");
    if (name.find('/') == std::string::npos) {
        for (const std::string& kind : ListDir(images)) {
            const std::string path = images + "/" + kind + "/" + name;
            if (Exists(path)) {
                return path;
            }
        }
        ADD_FAILURE() << "no image fixture named " << name;
    }
    return images + "/" + name;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(ZANDREL_SOURCE_DIR) + "/" + relative;
}

std::string BinPath(const std::string& name)
{
    return std::string(ZANDREL_BIN_DIR) + "/" + name;
}

std::string ReadmeUsage()
{
    std::ifstream readme(SourcePath("README.md"));
    std::string usage = "usage:\n";
    bool inBatch = false;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "## Batch mode") {
            inBatch = true;
        } else if (inBatch && line.rfind("```", 0) == 0) {
            if (inBlock) {
                break;
            }
            inBlock = true;
        } else if (inBlock) {
            usage += "  " + line + "\n";
        }
    }
    return usage;
}

} // namespace testsupport
