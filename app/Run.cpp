#include "app/Run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "app/batch/BatchInterrupt.h"
#include "app/batch/BatchMessages.h"
#include "app/batch/BatchPool.h"
#include "app/batch/Exception.h"
#include "metadata/exchange/ImiExchange.h"
#include "platform/AtomicFile.h"
#include "platform/CText.h"
#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"
#include "platform/WorkerThreads.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

constexpr std::string_view kStartUpFolder = "StartUpFolder";
constexpr std::string_view kTextFile = ".txt";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

// The texts of the syntax errors: the line and the job grammar.
bool IsSyntaxError(const Exception& e)
{
    for (const unsigned id :
         {ResId::IDS_SYNTAX_ERROR, ResId::IDS_SYNTAX_PATH, ResId::IDS_SYNTAX_EXCEL_PATH, ResId::IDS_SYNTAX_XML_PATH,
          ResId::IDS_SYNTAX_CSV_PATH, ResId::IDS_SYNTAX_TAG_NAME, ResId::IDS_SYNTAX_VALUE}) {
        if (e.GetMessage() == LoadResString(id)) {
            return true;
        }
    }
    return false;
}

// The target's argument on the line: one that holds a double quote is put
// in quotes with its own quotes doubled, unless it is written in quotes
// already ("\"/my pics/a.jpg\""); any other as every argument is.
std::string QuoteTarget(const std::string& argument)
{
    if (argument.find('"') == std::string::npos) {
        return QuoteArgument(argument);
    }
    std::string text;
    if (argument.front() == '"' && ReadQuoted(argument, 0, text) == argument.size() - 1) {
        return argument;
    }
    return QuoteForLine(argument);
}

void WriteAll(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// One line of a command file and its number in the file, as an editor counts
// lines: CR LF, LF and a lone CR each end one.
struct CommandLine {
    std::string text;
    std::size_t number = 0;
};

std::vector<CommandLine> SplitCommandLines(const std::string& text)
{
    std::vector<CommandLine> lines;
    constexpr std::string_view separators = "\f\r\n";
    std::size_t pos = text.find_first_not_of(separators);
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
        // A line of blanks and tabs alone is passed over as an empty one is.
        if (!CText::Trim(std::string_view(text).substr(pos, end - pos), CText::kWhiteSpace).empty()) {
            lines.push_back({text.substr(pos, end - pos), lineNumber});
        }
        pos = text.find_first_not_of(separators, end);
    }
    return lines;
}

// The lines' work on worker threads, each line's outcome run here in its
// turn (app/batch/BatchPool.h). A line that names a folder, a workbook
// command or anything but one regular image file runs in its turn alone; a
// line that reads or writes a file an earlier line reads or writes (its
// image under any name, an import file, an export file) starts only once
// that line is done. So a line sees what the lines before it left, and the
// output, its order and the stop at the first failing line are those of one
// line after another. The lines prepared ahead are committed in groups, as a
// folder's files are (BatchPool::TakeCommitted): a line's commit together
// with those of the lines after it that are prepared, up to the first that
// fails, so nothing after a failing line is committed. Lines after a syntax
// error are never started.
class CommandFileAhead {
public:
    CommandFileAhead(const std::vector<CommandLine>& lines, std::unique_ptr<CommandLineJob> first,
                     const JobServices& services)
    {
        m_jobs.push_back(std::move(first));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            try {
                m_jobs.push_back(std::make_unique<CommandLineJob>(lines[i].text, services));
            } catch (const Exception& e) {
                // Thrown in its turn, once the lines before it have run.
                m_syntaxError = std::make_unique<Exception>(e);
                break;
            }
        }
        std::vector<BatchPool::Item> items(m_jobs.size());
        std::map<std::string, std::size_t> lastLineOf;
        std::vector<std::string> files;
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < m_jobs.size(); ++i) {
            BatchPool::Item& item = items[i];
            item.inTurn = !m_jobs[i]->PreparesAhead(item, files);
            std::vector<std::string> lineKeys;
            for (const std::string& file : files) {
                if (!FileKeysOf(file, keys)) {
                    item.inTurn = true;
                }
                lineKeys.insert(lineKeys.end(), keys.begin(), keys.end());
            }
            for (const std::string& key : lineKeys) {
                std::size_t& last = lastLineOf[key];
                item.after = std::max(item.after, last);
                last = i + 1;
            }
            // A line prepared ahead writes before its turn: what stopped jobs
            // left in its folder goes first, as for a line run in its turn.
            if (!item.inTurn) {
                m_jobs[i]->SweepLeftovers();
            }
        }
        m_pool = std::make_unique<BatchPool>(std::move(items), WorkerThreadCount(services.workers),
                                             [this](std::size_t index) {
                                                 SafeReplace::Job::Scope scope(m_replaceJob);
                                                 m_jobs[index]->Prepare();
                                             });
    }

    std::size_t Lines() const { return m_jobs.size(); }
    const Exception* SyntaxError() const { return m_syntaxError.get(); }
    // Whether the line is committed already with a group of lines before it.
    bool Committed(std::size_t index) const { return m_pool && m_pool->Committed(index); }

    // Runs line `index` in its turn; throws as CommandLineJob::Run does.
    [[noreturn]] void Run(std::size_t index)
    {
        struct DoneWith {
            BatchPool& pool;
            std::size_t index;
            std::unique_ptr<CommandLineJob>& job;
            ~DoneWith()
            {
                job.reset();
                pool.Done(index);
            }
        } doneWith{*m_pool, index, m_jobs[index]};
        if (std::unique_ptr<BatchDeferral> outcome =
                m_pool->TakeCommitted(index, &BatchDeferral::EndsFileJob, &m_replaceJob.TrashFinder())) {
            m_jobs[index]->RunPrepared(*outcome);
        }
        m_jobs[index]->Run();
    }

private:
    std::vector<std::unique_ptr<CommandLineJob>> m_jobs;
    std::unique_ptr<Exception> m_syntaxError;
    // What the replaces of the lines prepared ahead share: the Trash
    // folders, found once, and the leftovers of each folder, sought once.
    SafeReplace::Job m_replaceJob;
    // Goes first: its workers use the jobs.
    std::unique_ptr<BatchPool> m_pool;
};

[[noreturn]] void RunCommandFile(const std::string& typed, const JobServices& services)
{
    // Named from the root in every line about its lines, as a job's files
    // are; a name that opens nothing is shown as it was given.
    const std::string path = FsUtil::AbsolutePath(typed);
    std::string text;
    if (FAILED(ReadWholeFile(path, text))) {
        throw Exception(LoadResString(ResId::IDS_BAD_FILE_NAME) + typed, "");
    }
    // A file in another encoding (a Windows code page, UTF-16) is refused
    // with the line where its first such byte stands: its values would be
    // stored as other characters. A NUL byte ends the text; a UTF-8 byte
    // order mark at its start is no part of the first line.
    text.resize(std::min(text.size(), text.find('\0')));
    if (std::string fault = ZEVUza::TextFileEncodingFault(text, path); !fault.empty()) {
        throw Exception(LoadResString(ResId::IDS_ERROR), fault);
    }
    if (text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
        text.erase(0, kUtf8Bom.size());
    }
    const std::vector<CommandLine> lines = SplitCommandLines(text);

    const std::string success = LoadResString(ResId::IDS_BATCH_SUCCESS);
    // One tag registry for all of the file's lines.
    const std::shared_ptr<void> registry = HoldStandardRegistry();
    // Any failure of a line, a syntax error included, ends the whole batch
    // with that error and the line's place.
    const auto runLine = [&](std::size_t index, const std::function<void()>& run) {
        try {
            run();
        } catch (const Exception& e) {
            if (e.GetText() != success) {
                throw e.WithMore(
                    FormatResString(ResId::IDS_BATCH_LINE_OF_FILE, {std::to_string(lines[index].number), path}));
            }
        }
    };
    std::unique_ptr<CommandFileAhead> ahead;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Asked to stop: no line is started after those being committed.
        if (const int signal = BatchInterrupt::Requested(); signal != 0 && !(ahead && ahead->Committed(index))) {
            throw Exception(
                LoadResString(ResId::IDS_ERROR),
                FormatResString(ResId::IDS_BATCH_STOPPED_BEFORE_LINE,
                                {path, BatchInterrupt::SignalName(signal), std::to_string(lines[index].number),
                                 std::to_string(index), std::to_string(lines.size())}));
        }
        runLine(index, [&] {
            if (ahead) {
                if (index == ahead->Lines()) {
                    throw *ahead->SyntaxError();
                }
                ahead->Run(index);
            }
            auto job = std::make_unique<CommandLineJob>(lines[index].text, services);
            // Lines are prepared ahead where the image source allows it
            // (every line has the first line's).
            if (index == 0 && lines.size() > 1 && job->OpensInParallel() && WorkerThreadCount(services.workers) > 1) {
                ahead = std::make_unique<CommandFileAhead>(lines, std::move(job), services);
                ahead->Run(index);
            }
            job->Run();
        });
    }
    throw Exception(lines.empty() ? std::string() : success, "");
}

int RunWindow(const RunContext& context)
{
    if (context.window) {
        return context.window();
    }
    WriteAll(context.err, LoadResString(ResId::IDS_BATCH_NO_WINDOW) + "\n");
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
    // The blank that joins two arguments is never part of a value: none
    // stands before an argument after the target that begins with the comma
    // ending the value before it ("Ann" "," gives "Ann,", not the value
    // "Ann ").
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 1 || (i > 1 && (arguments[i].empty() || arguments[i].front() != ','))) {
            line += ' ';
        }
        line += i == 0 ? QuoteTarget(arguments[i]) : QuoteArgument(arguments[i]);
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
    // "--help" and "-h" alone ask for the usage lines.
    if (arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h")) {
        WriteAll(context.out, LoadResString(ResId::IDS_BATCH_USAGE));
        return kExitSuccess;
    }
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
        // A worker setting the program does not take is refused before any
        // file is touched.
        if (road.road == Road::Job || road.road == Road::CommandFile) {
            if (const char* workers = std::getenv("ZANDREL_WORKERS");
                workers != nullptr && !IsWorkerCountText(workers)) {
                throw Exception(
                    LoadResString(ResId::IDS_ERROR),
                    FormatResString(ResId::IDS_BATCH_BAD_WORKERS, {workers, std::to_string(kMaxWorkerThreads)}));
            }
        }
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
        throw Exception(LoadResString(ResId::IDS_SYNTAX_ERROR), NoCommandReason(road.line));
    } catch (const Exception& e) {
        const std::string text = e.GetText();
        // A command file without any line ends with the empty text: nothing
        // failed.
        const bool succeeded =
            text == LoadResString(ResId::IDS_BATCH_SUCCESS) || (road.road == Road::CommandFile && text.empty());
        WriteAll(succeeded ? context.out : context.err,
                 "\n" + text + "\n" + (IsSyntaxError(e) ? LoadResString(ResId::IDS_BATCH_USAGE) : std::string()));
        if (succeeded) {
            return kExitSuccess;
        }
        // A job that a signal stopped ends as the signal's default would.
        const int signal = BatchInterrupt::Requested();
        return signal != 0 ? BatchInterrupt::ExitStatus(signal) : kExitFailure;
    }
}
