#include "app/Run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "app/batch/BatchMessages.h"
#include "app/batch/Exception.h"
#include "platform/AtomicFile.h"
#include "platform/CText.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

constexpr std::string_view kStartUpFolder = "StartUpFolder";
constexpr std::string_view kTextFile = ".txt";

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Whether the rest of a line (after its target) makes the line a job: a
// command word, or a typo of one, in the command position, or a forward slash
// (a tag path). Only tag paths held a forward slash on the line the job
// grammar was made for; here every absolute path holds one, so the target's
// do not count.
bool RestMakesJob(const std::string& rest)
{
    return ContainsCommandWord(FirstTokenOf(rest)) || Contains(rest, "/");
}

std::string QuoteArgument(const std::string& argument)
{
    if (argument.find('"') != std::string::npos
        || (argument.find(' ') == std::string::npos && argument.find('\t') == std::string::npos)) {
        return argument;
    }
    std::size_t end = argument.size();
    while (end > 0 && argument[end - 1] == ',') {
        --end;
    }
    std::string quoted;
    quoted.reserve(argument.size() + 2);
    quoted += '"';
    quoted.append(argument, 0, end);
    quoted += '"';
    quoted.append(argument, end, std::string::npos);
    return quoted;
}

void WriteAll(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

[[noreturn]] void RunCommandFile(const std::string& path, const JobServices& services)
{
    std::string text;
    if (FAILED(ReadWholeFile(path, text))) {
        throw Exception(LoadResString(ResId::IDS_BAD_FILE_NAME) + path, "");
    }
    // A NUL byte ends the text.
    text.resize(std::min(text.size(), text.find('\0')));

    const std::string success = LoadResString(ResId::IDS_BATCH_SUCCESS);
    // One tag registry for all of the file's lines.
    const std::shared_ptr<void> registry = HoldStandardRegistry();
    bool ranLine = false;
    constexpr std::string_view separators = "\f\r\n";
    std::size_t pos = text.find_first_not_of(separators);
    // The number of the line in the file, as an editor counts: CR LF, LF and
    // a lone CR each end one.
    std::size_t lineNumber = 1;
    std::size_t counted = 0;
    while (pos != std::string::npos) {
        for (; counted < pos; ++counted) {
            if (text[counted] == '\n'
                || (text[counted] == '\r' && (counted + 1 >= text.size() || text[counted + 1] != '\n'))) {
                ++lineNumber;
            }
        }
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        pos = text.find_first_not_of(separators, end);

        // Any failure of a line, a syntax error included, ends the whole
        // batch with that error and the line's place.
        try {
            CommandLineJob job(line, services);
            job.Run();
        } catch (const Exception& e) {
            if (e.GetText() != success) {
                throw e.WithMore("line " + std::to_string(lineNumber) + " of " + path);
            }
        }
        ranLine = true;
    }
    throw Exception(ranLine ? success : std::string(), "");
}

int RunWindow(const RunContext& context)
{
    if (context.window) {
        return context.window();
    }
    WriteAll(context.err, "zandrel: the window mode is not available yet\n");
    return kExitNoWindow;
}

void SaveStartUpFolder(const std::string& line)
{
    const std::string folder = StartUpFolderFromLine(line);
    struct stat st {};
    // An existing file passes this test too; the window only selects folders.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0) {
        throw Exception(LoadResString(ResId::IDS_FOLDER_MISSING), "");
    }
    CommandStartUpFolder command(folder);
    command.SaveToRegistry();
}

} // namespace

std::string JoinArguments(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 1) {
        return arguments.front();
    }
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) {
            line += ' ';
        }
        line += QuoteArgument(arguments[i]);
    }
    return line;
}

CommandLineRoad ChooseRoad(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || (arguments.size() == 1 && arguments.front().empty())) {
        return {Road::Window, {}};
    }
    std::string line = JoinArguments(arguments);
    std::string target;
    std::string rest;
    SplitJobLine(line, target, rest);
    // One argument that names a text file is a command file, blanks and
    // slashes in its path included.
    if (arguments.size() == 1 && Contains(line, kTextFile) && !ContainsCommandWord(FirstTokenOf(rest))) {
        return {Road::CommandFile, std::move(line)};
    }
    if (target == kStartUpFolder) {
        return {Road::StartUpFolder, std::move(line)};
    }
    if (RestMakesJob(rest)) {
        return {Road::Job, std::move(line)};
    }
    if (Contains(line, kTextFile)) {
        return {Road::CommandFile, std::move(line)};
    }
    if (Contains(line, kStartUpFolder)) {
        return {Road::StartUpFolder, std::move(line)};
    }
    return {Road::SyntaxError, std::move(line)};
}

std::string StartUpFolderFromLine(const std::string& line)
{
    std::string text = line;
    const std::size_t pos = text.find(kStartUpFolder);
    if (pos != std::string::npos) {
        text.erase(pos, kStartUpFolder.size());
    }
    text = CText::Trim(text, CText::kWhiteSpace);
    const std::size_t start = text.find_first_not_of('"');
    const std::size_t end = text.find_last_not_of('"');
    text = start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    return std::string(CText::Trim(text, CText::kWhiteSpace));
}

int Run(const std::vector<std::string>& arguments, const RunContext& context)
{
    const CommandLineRoad road = ChooseRoad(arguments);
    if (road.road == Road::Window) {
        return RunWindow(context);
    }
    // Texts that stand for message boxes go where the errors go, unless the
    // caller gave the jobs a sink of its own.
    JobServices services = context.services;
    if (!services.messages) {
        services.messages = std::make_shared<StreamMessageSink>(context.err);
    }
    try {
        // Every batch road ends by throwing its result.
        switch (road.road) {
        case Road::Job: {
            CommandLineJob job(road.line, services);
            job.Run();
        }
        case Road::CommandFile:
            RunCommandFile(road.line, services);
        case Road::StartUpFolder:
            SaveStartUpFolder(road.line);
            return RunWindow(context);
        case Road::SyntaxError:
        case Road::Window:
            break;
        }
        throw Exception(LoadResString(ResId::IDS_SYNTAX_ERROR), "");
    } catch (const Exception& e) {
        const std::string text = e.GetText();
        // A command file without any line ends with the empty text: nothing
        // failed.
        const bool succeeded =
            text == LoadResString(ResId::IDS_BATCH_SUCCESS) || (road.road == Road::CommandFile && text.empty());
        WriteAll(succeeded ? context.out : context.err, "\n" + text + "\n");
        return succeeded ? kExitSuccess : kExitFailure;
    }
}
