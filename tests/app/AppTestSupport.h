// Stand-ins for the job's registry, images and commands, and a scratch folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/batch/CommandLineJob.h"
#include "app/batch/Exception.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

namespace apptest {

using Log = std::vector<std::string>;

// A null image pointer that is never destroyed: the stand-in images hold no
// image object, and releasing a null pointer does nothing.
inline JobImagePtr& NullImage()
{
    alignas(JobImagePtr) static unsigned char storage[sizeof(JobImagePtr)];
    static JobImagePtr* image = new (storage) JobImagePtr();
    return *image;
}

class FakeImage final : public IJobImage {
public:
    JobImagePtr& Image() override { return NullImage(); }
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// Knows a few tag paths; opens every file whose content does not begin with
// "damaged". Logs "open <path> <content>".
class FakeImageSource final : public IJobImageSource {
public:
    explicit FakeImageSource(std::shared_ptr<Log> log) : log(std::move(log)) {}
    std::uint32_t GetTagKey(const std::string& tagPath) override
    {
        static const std::set<std::string> known = {
            "/Exif/Image/Artist",      "/Exif/Image/Make",
            "/Exif/Image/Model",       "/Iptc/Application/Keywords",
            "/Exif/Photo/Aperture",    "/Exif/Photo/MaxAperture",
            "/Exif/Image/Description", "/Exif/Photo/DateTimeOriginal",
        };
        // Paths of the families that are only read, with their real keys.
        static const std::map<std::string, std::uint32_t> readOnly = {
            {"/File/Main/FileName", 0x01010002u},
            {"/Xmp/DublinCoreSchema/Title", 0x0401000du},
        };
        if (const auto it = readOnly.find(tagPath); it != readOnly.end()) {
            return it->second;
        }
        return known.count(tagPath) != 0 ? 0x02010000u + static_cast<std::uint32_t>(tagPath.size()) : 0;
    }
    using IJobImageSource::Open;
    std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) override
    {
        const std::string content = ReadFile(path);
        log->push_back("open " + path + " " + content);
        if (content.rfind("damaged", 0) == 0) {
            reason = "damaged";
            return nullptr;
        }
        return std::make_unique<FakeImage>();
    }

private:
    std::shared_ptr<Log> log;
};

// Logs "exec"; runs an optional action first.
class FakeCommand final : public Command {
public:
    FakeCommand(std::shared_ptr<Log> log, std::function<void(int)> action)
        : log(std::move(log)), action(std::move(action))
    {
    }
    void Execute(JobImagePtr& /*image*/, BatchMessageSink& /*messages*/) override
    {
        if (action) {
            action(calls);
        }
        ++calls;
        log->push_back("exec");
    }

private:
    std::shared_ptr<Log> log;
    std::function<void(int)> action;
    int calls = 0;
};

// Services whose registry is a FakeImageSource; with a log for commands, the
// commands are FakeCommands, otherwise the program's own command classes.
inline JobServices FakeServices(std::shared_ptr<Log> log, bool fakeCommands = true,
                                std::function<void(int)> action = {})
{
    JobServices services;
    services.createImageSource = [log] { return std::make_unique<FakeImageSource>(log); };
    if (fakeCommands) {
        services.createCommand = [log, action](ParsedCommand) { return std::make_unique<FakeCommand>(log, action); };
    }
    return services;
}

inline std::string Text(unsigned id, const std::string& detail = {})
{
    return Exception(LoadResString(id), detail).GetText();
}

// A fresh folder under the system's temporary folder, removed at the end.
using ScratchFolder = testsupport::TempFolder;

// Runs a job line to its end; the text of the Exception it ends with.
inline std::string RunJob(const std::string& line, const JobServices& services)
{
    try {
        CommandLineJob job(line, services);
        job.Run();
    } catch (const Exception& e) {
        return e.GetText();
    }
    return "(no exception)";
}

} // namespace apptest
