#include "app/batch/CommandLineJob.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/batch/BatchDeferral.h"
#include "app/batch/BatchInterrupt.h"
#include "app/batch/BatchMessages.h"
#include "app/batch/BatchPool.h"
#include "app/batch/Exception.h"
#include "metadata/ImiMetadata.h"
#include "platform/CText.h"
#include "platform/FsUtil.h"
#include "platform/ImageExtensions.h"
#include "platform/ItemIdList.h"
#include "platform/SafeReplace.h"
#include "platform/StopRequest.h"
#include "platform/WorkerThreads.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

struct VerbEntry {
    std::string_view verb;
    CommandVerb command;
    unsigned importPathError; // 0: the verb takes no import path
};

// In the order the verbs are sought: the first one found wins.
constexpr std::array<VerbEntry, 7> kVerbs = {{
    {"ClearExif", CommandVerb::ClearExif, 0},
    {"ExportXML", CommandVerb::ExportXML, 0},
    {"ExportExcel", CommandVerb::ExportExcel, 0},
    {"ImportExcel", CommandVerb::ImportExcel, ResId::IDS_SYNTAX_EXCEL_PATH},
    {"ImportXML", CommandVerb::ImportXML, ResId::IDS_SYNTAX_XML_PATH},
    {"ExportCSV", CommandVerb::ExportCSV, 0},
    {"ImportCSV", CommandVerb::ImportCSV, ResId::IDS_SYNTAX_CSV_PATH},
}};

[[noreturn]] void Throw(unsigned id, std::string detail = {})
{
    throw Exception(LoadResString(id), std::move(detail));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// How many files of a folder job that stopped or skipped files are done, and
// how many were refused and left as they were, when any were.
std::string FilesDone(std::size_t done, std::size_t total, std::size_t notWritten)
{
    if (notWritten > 0) {
        return FormatResString(ResId::IDS_BATCH_FILES_DONE_NOT_WRITTEN,
                               {std::to_string(done), std::to_string(total), std::to_string(notWritten)});
    }
    return FormatResString(ResId::IDS_BATCH_FILES_DONE, {std::to_string(done), std::to_string(total)});
}

// What jobs that were stopped left in the folder a job writes in and in its
// Trash: removed where it is provably theirs, and each thing named. Once per
// folder in a run (the lines of a command file share it).
void SweepBefore(const std::string& path, BatchMessageSink& messages)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return;
    }
    const std::string folder = real;
    std::free(real);
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(folder).second) {
            return;
        }
    }
    Trash::Sweep sweep;
    SafeReplace::SweepStoppedJobs(folder, sweep);
    for (const std::string& text : sweep.removed) {
        messages.Notice(text);
    }
    for (const std::string& text : sweep.kept) {
        messages.Notice(FormatResString(ResId::IDS_BATCH_LEFTOVER_KEPT, {text}));
    }
}

// The end of a job that a signal stopped before `file` (which is left as it
// was): `job` names the job's target, `done` says how many files are done.
[[noreturn]] void ThrowStoppedBefore(const std::string& job, const std::string& file, const std::string& done)
{
    Throw(ResId::IDS_ERROR,
          FormatResString(ResId::IDS_BATCH_STOPPED_BEFORE_FILE,
                          {job, BatchInterrupt::SignalName(BatchInterrupt::Requested()), file, done}));
}

const VerbEntry* FindVerb(std::string_view token)
{
    for (const VerbEntry& entry : kVerbs) {
        if (token == entry.verb) {
            return &entry;
        }
    }
    return nullptr;
}

std::size_t FindWhiteSpace(const std::string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (CText::IsWhiteSpace(text[i])) {
            return i;
        }
    }
    return std::string::npos;
}

std::size_t FindNonWhiteSpace(const std::string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!CText::IsWhiteSpace(text[i])) {
            return i;
        }
    }
    return std::string::npos;
}

// A second command after an import verb ("ImportXML ClearExif") is refused:
// a token of the text that is a whole command word.
void RefuseCommandTokens(const std::string& text)
{
    std::size_t pos = FindNonWhiteSpace(text, 0);
    while (pos != std::string::npos) {
        const std::size_t end = std::min(FindWhiteSpace(text, pos), text.size());
        const std::string token = text.substr(pos, end - pos);
        if (FindVerb(token) != nullptr) {
            Throw(ResId::IDS_SYNTAX_ERROR, token);
        }
        pos = FindNonWhiteSpace(text, end);
    }
}

// The import path after its verb: the text trimmed; a quoted path loses its
// quotes, and only white space may follow its closing quote.
std::string ImportPathAfterVerb(const std::string& after, std::string_view verb, unsigned error)
{
    std::string text(CText::Trim(after, CText::kWhiteSpace));
    if (!text.empty() && text.front() == '"') {
        std::string quoted;
        const std::size_t close = ReadQuoted(text, 0, quoted);
        if (close == std::string::npos) {
            Throw(error, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {text}));
        }
        const std::string behind = text.substr(close + 1);
        RefuseCommandTokens(behind);
        // "ImportCSV "b.txt" junk": the junk is no part of the path, and a
        // job that ran without it would not be the job asked for.
        if (const std::string_view extra = CText::Trim(behind, CText::kWhiteSpace); !extra.empty()) {
            Throw(error, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {text.substr(0, close + 1), extra}));
        }
        text = std::move(quoted);
    } else {
        RefuseCommandTokens(text);
    }
    text = CText::Trim(text, CText::kWhiteSpace);
    if (text.empty()) {
        Throw(error, FormatResString(ResId::IDS_BATCH_NO_IMPORT_PATH, {verb}));
    }
    return text;
}

// Whether the rest of a line names no tag item: nothing but commas and
// white space ("a.jpg ,,,").
bool HoldsNoItem(const std::string& rest)
{
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == ',' || CText::IsWhiteSpace(c); });
}

} // namespace

std::string NoCommandReason(const std::string& line)
{
    std::string target;
    std::string rest;
    SplitJobLine(line, target, rest);
    if (ContainsCommandWord(target)) {
        return FormatResString(ResId::IDS_SYNTAX_TARGET_FIRST, {target});
    }
    const std::string token = FirstTokenOf(rest);
    if (token.empty()) {
        if (!target.empty() && target.front() == '-') {
            return FormatResString(ResId::IDS_SYNTAX_NOT_COMMAND, {target});
        }
        return FormatResString(ResId::IDS_SYNTAX_NO_COMMAND, {target});
    }
    const std::string_view word = CommandWordIgnoringCase(token);
    if (!word.empty()) {
        return FormatResString(ResId::IDS_SYNTAX_DID_YOU_MEAN, {token, word});
    }
    return FormatResString(ResId::IDS_SYNTAX_NOT_COMMAND, {token});
}

bool IsCommandWord(std::string_view token)
{
    return FindVerb(token) != nullptr;
}

std::string_view CommandWordIgnoringCase(std::string_view token)
{
    for (const VerbEntry& entry : kVerbs) {
        if (token.size() == entry.verb.size()
            && std::equal(token.begin(), token.end(), entry.verb.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               })) {
            return entry.verb;
        }
    }
    return {};
}

bool ContainsCommandWord(std::string_view text)
{
    for (const VerbEntry& entry : kVerbs) {
        if (text.find(entry.verb) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string FirstTokenOf(const std::string& rest)
{
    const std::size_t start = std::min(FindNonWhiteSpace(rest, 0), rest.size());
    const std::size_t end = std::min(FindWhiteSpace(rest, start), rest.size());
    return rest.substr(start, end - start);
}

std::size_t ReadQuoted(std::string_view line, std::size_t open, std::string& text)
{
    text.clear();
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            text += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            text += '"';
            ++i;
        } else {
            return i;
        }
    }
    return std::string::npos;
}

std::string QuoteForLine(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

void SplitJobLine(const std::string& line, std::string& target, std::string& rest)
{
    target.clear();
    rest.clear();
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = ReadQuoted(line, 0, target);
        if (close == std::string::npos) {
            return;
        }
        // The character after the closing quote (as a rule the blank) goes too.
        if (close + 2 < line.size()) {
            rest = line.substr(close + 2);
        }
        return;
    }
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return;
    }
    const std::size_t end = line.find(' ', start);
    if (end == std::string::npos) {
        target = line.substr(start);
        return;
    }
    target = line.substr(start, end - start);
    rest = line.substr(end + 1);
}

bool HasSupportedExtension(const std::string& name)
{
    return ::HasSupportedExtension(std::string_view(name));
}

CommandLineJob::CommandLineJob(std::string line, const JobServices& services)
    : registry(services.createImageSource()),
      messages(services.messages ? services.messages : std::make_shared<StreamMessageSink>()), workers(services.workers)
{
    Parse(line, services);
}

void CommandLineJob::MakePathAbsolute()
{
    // Every line of a job names its files from the root: a relative target
    // is taken from the current folder.
    path = FsUtil::AbsolutePath(path);
}

CommandLineJob::~CommandLineJob()
{
    // The command goes first, then the registry it was parsed against.
    command.reset();
    registry.reset();
}

void CommandLineJob::Parse(const std::string& line, const JobServices& services)
{
    std::string rest;
    SplitJobLine(line, path, rest);
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = ReadQuoted(line, 0, path);
        if (close == std::string::npos) {
            Throw(ResId::IDS_SYNTAX_PATH, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {line}));
        }
        // A quoted target ends at its closing quote, and white space must
        // follow it: the x of '"a.jpg"x ...' belongs to no word of the line.
        if (close + 1 < line.size() && !CText::IsWhiteSpace(line[close + 1])) {
            const std::size_t end = std::min(FindWhiteSpace(line, close + 1), line.size());
            Throw(ResId::IDS_SYNTAX_PATH,
                  FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH,
                                  {line.substr(0, close + 1), line.substr(close + 1, end - close - 1)}));
        }
    }
    if (path.empty()) {
        Throw(ResId::IDS_SYNTAX_PATH, FormatResString(ResId::IDS_BATCH_NO_TARGET, {line}));
    }
    // "zandrel ClearExif /photos/a.jpg": the command where the target belongs.
    if (IsCommandWord(path)) {
        Throw(ResId::IDS_SYNTAX_PATH, FormatResString(ResId::IDS_BATCH_COMMAND_FIRST, {path}));
    }

    // The command position: the first token after the target. Only a whole
    // token there names a command; a value or an import path that holds a
    // command word is text.
    ParsedCommand parsed;
    const std::size_t headStart = std::min(FindNonWhiteSpace(rest, 0), rest.size());
    const std::size_t headEnd = std::min(FindWhiteSpace(rest, headStart), rest.size());
    const std::string head = rest.substr(headStart, headEnd - headStart);
    if (const VerbEntry* found = FindVerb(head)) {
        parsed.verb = found->command;
        const std::string after = rest.substr(headEnd);
        if (found->importPathError != 0) {
            // Named from the root in every line about it, as the target is.
            parsed.importPath = FsUtil::AbsolutePath(ImportPathAfterVerb(after, found->verb, found->importPathError));
        } else if (!CText::Trim(after, CText::kWhiteSpace).empty()) {
            // "ExportXML ClearExif": one command per line, and nothing after it.
            Throw(ResId::IDS_SYNTAX_ERROR, std::string(CText::Trim(after, CText::kWhiteSpace)));
        }
    } else if (ContainsCommandWord(head)) {
        // A typo of a command ("ClearExifx") never runs the command.
        Throw(ResId::IDS_SYNTAX_ERROR, head);
    } else if (HoldsNoItem(rest)) {
        // A target without a command or a tag: the answer the process's
        // command line gets for the same line.
        Throw(ResId::IDS_SYNTAX_ERROR, NoCommandReason(line));
    } else {
        ParseTagList(rest, parsed);
    }
    // The workbook commands talk to the database driver and show message
    // boxes: they run file by file.
    parallelCommand = parsed.verb != CommandVerb::ExportExcel && parsed.verb != CommandVerb::ImportExcel;
    verb = parsed.verb;
    importPath = parsed.importPath;
    if (verb == CommandVerb::ClearExif) {
        // The clear empties the blocks in exiv2's image; the set read from
        // them would be thrown away unread.
        registry->SetBlocksOnly();
    }
    command = services.createCommand(std::move(parsed));
}

void CommandLineJob::ParseTagList(const std::string& rest, ParsedCommand& parsed) const
{
    // Items are separated by commas; empty items are skipped over. An item is
    // a tag path, white space, and a value: a quoted value ends at its
    // closing quote ("" inside it stands for one quote, a comma is part of
    // it), and only blanks and tabs may follow it before the next comma; any
    // other value runs up to the next comma.
    int items = 0;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (rest[pos] == ',') {
            ++pos;
            continue;
        }
        ++items;
        std::size_t tagStart = pos;
        while (tagStart < rest.size() && CText::IsWhiteSpace(rest[tagStart])) {
            ++tagStart;
        }
        std::size_t tagEnd = tagStart;
        while (tagEnd < rest.size() && !CText::IsWhiteSpace(rest[tagEnd]) && rest[tagEnd] != ',') {
            ++tagEnd;
        }
        const std::string tag = rest.substr(tagStart, tagEnd - tagStart);
        if (tag.empty()) {
            Throw(ResId::IDS_SYNTAX_TAG_NAME, FormatResString(ResId::IDS_BATCH_NO_TAG, {std::to_string(items)}));
        }
        if (items > kMaxTagItems) {
            Throw(ResId::IDS_SYNTAX_ERROR,
                  FormatResString(ResId::IDS_BATCH_TOO_MANY_ITEMS, {tag, std::to_string(kMaxTagItems)}));
        }
        // No tag path holds a command word: a command in a tag's place.
        if (ContainsCommandWord(tag)) {
            Throw(ResId::IDS_SYNTAX_ERROR, tag);
        }
        std::string tagPath = NormalTagPath(tag);
        std::size_t valueStart = tagEnd;
        while (valueStart < rest.size() && CText::IsWhiteSpace(rest[valueStart])) {
            ++valueStart;
        }
        std::string value;
        if (valueStart < rest.size() && rest[valueStart] == '"') {
            const std::size_t close = ReadQuoted(rest, valueStart, value);
            if (close == std::string::npos) {
                Throw(ResId::IDS_SYNTAX_VALUE,
                      FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {tag + " " + rest.substr(valueStart)}));
            }
            pos = close + 1;
            while (pos < rest.size() && IsBlank(rest[pos])) {
                ++pos;
            }
            if (pos < rest.size() && rest[pos] != ',') {
                const std::size_t next = std::min(rest.find(',', pos), rest.size());
                Throw(ResId::IDS_SYNTAX_VALUE,
                      FormatResString(
                          ResId::IDS_BATCH_AFTER_QUOTE,
                          {tag + " " + rest.substr(valueStart, close + 1 - valueStart), rest.substr(pos, next - pos)}));
            }
        } else {
            pos = std::min(rest.find(',', valueStart), rest.size());
            value = rest.substr(valueStart, pos - valueStart);
        }
        if (value.empty()) {
            Throw(ResId::IDS_SYNTAX_VALUE, FormatResString(ResId::IDS_BATCH_NO_VALUE, {tag}));
        }
        const std::uint32_t key = registry->GetTagKey(tagPath);
        if (key == 0) {
            Throw(ResId::IDS_BAD_TAG_NAME, tagPath);
        }
        // A value no write would store (a File or Xmp tag, a System, Layout
        // or ReadOnly one) is refused here, before any file is touched: the
        // file would be left as it was and reported done.
        if (const std::string why = ZEVUza::TagNotSettableText(key, tagPath); !why.empty()) {
            Throw(ResId::IDS_BAD_TAG_NAME, why);
        }
        parsed.tagPaths.push_back(std::move(tagPath));
        parsed.values.push_back(std::move(value));
    }
}

unsigned CommandLineJob::WorkersFor(std::size_t files) const
{
    if (files < 2 || !parallelCommand || !registry->OpensInParallel()) {
        return 1;
    }
    return static_cast<unsigned>(std::min<std::size_t>(WorkerThreadCount(workers), files));
}

void CommandLineJob::RunOnFile(const std::string& filePath)
{
    std::string reason;
    std::unique_ptr<IJobImage> image = registry->Open(filePath, reason);
    if (image == nullptr) {
        // The file's own failure: a folder job names it and goes on.
        throw FileRefused{Exception(LoadResString(ResId::IDS_ERROR), filePath + ": " + reason)};
    }
    command->Execute(image->Image(), *messages);
}

void CommandLineJob::Run()
{
    MakePathAbsolute();
    const std::size_t messagesBefore = messages->Count();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Throw(ResId::IDS_PATH_NOT_FOUND, path);
    }
    // An import file is read and checked once, before any image: one that
    // is refused whole ends the job with every image as it was. A read
    // stopped by a signal stops the job before its first file.
    bool stopped = false;
    try {
        command->Prepare();
    } catch (const StopRequest::Stopped&) {
        stopped = true;
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<CItemIDList> items;
        if (FAILED(EnumFolderFiles(path, items))) {
            Throw(ResId::IDS_PATH_NOT_FOUND, path);
        }
        std::vector<std::string> files;
        for (const CItemIDList& item : items) {
            std::string filePath;
            if (GetDisplayName(path, item, SHGDN_FORPARSING, filePath) && HasSupportedExtension(filePath)) {
                files.push_back(std::move(filePath));
            }
        }
        if (files.empty()) {
            Throw(ResId::IDS_ERROR, FormatResString(ResId::IDS_BATCH_NO_IMAGES, {path}));
        }
        if (stopped) {
            ThrowStoppedBefore(path, files.front(), FilesDone(0, files.size(), 0));
        }
        SweepLeftovers();
        // The job's replaces share the Trash folders found and the temporary
        // files left in each folder by earlier jobs, sought once per folder.
        SafeReplace::Job replaceJob;
        SafeReplace::Job::Scope replaceScope(replaceJob);
        // With workers the files are prepared ahead on their threads, and
        // each one's outcome is run here in the folder's order: what follows
        // sees it as if the file had just been done here.
        std::unique_ptr<BatchPool> pool;
        if (const unsigned threads = WorkersFor(files.size()); threads > 1) {
            pool =
                std::make_unique<BatchPool>(files, Rewrites(), threads, [this, &replaceJob](const std::string& file) {
                    SafeReplace::Job::Scope scope(replaceJob);
                    RunOnFile(file);
                });
        }
        // The outcomes are taken from the pool in batches and committed
        // together (BatchPool::TakeCommitted): the next file's, and those
        // after it that are prepared already, up to the first that stops the
        // job. Each outcome's actions then run in turn and report what its
        // commit did.
        // A file the command or its save refuses is reported and left as it
        // was, and the job goes on; a save that fails for a cause every
        // later file would meet too, and any other failure, stop the job at
        // that file.
        std::size_t done = 0;
        std::size_t notWritten = 0;
        for (std::size_t index = 0; index < files.size(); ++index) {
            const std::string& filePath = files[index];
            BatchInterrupt::PauseHook("file" + std::to_string(index));
            // Asked to stop: no file is taken up after the group being
            // committed. The files prepared ahead are dropped with the pool.
            if (BatchInterrupt::Requested() != 0 && !(pool && pool->Committed(index))) {
                BatchInterrupt::PauseHook("stopping");
                ThrowStoppedBefore(path, filePath, FilesDone(done, files.size(), notWritten));
            }
            // A file is done when nothing said it was not: the values an
            // import could not set are named beside a file it wrote.
            const std::size_t shown = messages->FileFailures();
            try {
                if (pool) {
                    struct DoneWith {
                        BatchPool& pool;
                        std::size_t index;
                        ~DoneWith() { pool.Done(index); }
                    } doneWith{*pool, index};
                    std::unique_ptr<BatchDeferral> outcome =
                        pool->TakeCommitted(index, &BatchDeferral::StopsJob, &replaceJob.TrashFinder());
                    outcome->Run();
                } else {
                    RunOnFile(filePath);
                }
            } catch (const FileRefused& refused) {
                messages->Show(refused.error.GetText());
                ++notWritten;
                continue;
            } catch (const StopRequest::Stopped&) {
                // Stopped within the file's work (a long import), before
                // anything of it was written.
                ThrowStoppedBefore(path, filePath, FilesDone(done, files.size(), notWritten));
            } catch (const WriteStopsJob& e) {
                const bool last = index + 1 == files.size();
                const std::string count = FilesDone(done, files.size(), notWritten);
                throw e.WithMore(last ? count : FormatResString(ResId::IDS_BATCH_JOB_STOPS_HERE, {count}));
            } catch (const Exception& e) {
                const bool named = e.GetDetail().find(filePath) != std::string::npos;
                const std::string count = FilesDone(done, files.size(), notWritten);
                throw e.WithMore(named ? count : FormatResString(ResId::IDS_BATCH_STOPPED_AT_FILE, {filePath, count}));
            }
            if (messages->FileFailures() == shown) {
                ++done;
            }
        }
        if (messages->Count() != messagesBefore) {
            Throw(ResId::IDS_ERROR, path + ": " + FilesDone(done, files.size(), notWritten) + ValuesNotWritten());
        }
        Throw(ResId::IDS_BATCH_SUCCESS);
    }
    if (!HasSupportedExtension(path)) {
        Throw(ResId::IDS_CANNOT_OPEN_FILE, path);
    }
    // A FIFO, device or socket with an image's name is no image file; reading
    // it could wait for ever.
    if (!S_ISREG(st.st_mode)) {
        Throw(ResId::IDS_CANNOT_OPEN_FILE, path);
    }
    if (stopped) {
        ThrowStoppedBefore(path, path, FilesDone(0, 1, 0));
    }
    // The folder the file really is in (a linked image is written there).
    SweepLeftovers();
    FinishFileJob([this] { RunOnFile(path); });
}

void CommandLineJob::FinishFileJob(const std::function<void()>& work)
{
    const std::size_t messagesBefore = messages->Count();
    try {
        work();
    } catch (const FileRefused& refused) {
        throw refused.error;
    } catch (const StopRequest::Stopped&) {
        // Stopped within the file's work, before anything of it was written.
        ThrowStoppedBefore(path, path, FilesDone(0, 1, 0));
    }
    // A command that showed a failure and went on (the workbook commands,
    // an import that could not set every value) does not end as a success.
    if (messages->Count() != messagesBefore) {
        Throw(ResId::IDS_ERROR, path + ValuesNotWritten());
    }
    Throw(ResId::IDS_BATCH_SUCCESS);
}

bool CommandLineJob::Rewrites() const
{
    return verb != CommandVerb::ExportXML && verb != CommandVerb::ExportCSV && verb != CommandVerb::ExportExcel;
}

bool CommandLineJob::PreparesAhead(BatchPool::Item& item, std::vector<std::string>& files) const
{
    item = {};
    files.clear();
    struct stat st {};
    if (!parallelCommand || !registry->OpensInParallel() || !HasSupportedExtension(path)
        || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    item = BatchPool::ImageItem(static_cast<std::uint64_t>(st.st_size), Rewrites());
    files.push_back(path);
    if (!importPath.empty()) {
        files.push_back(importPath);
    }
    if (verb == CommandVerb::ExportXML) {
        files.push_back(path + ".xml");
    } else if (verb == CommandVerb::ExportCSV) {
        files.push_back(path + ".txt");
    }
    return true;
}

void CommandLineJob::SweepLeftovers() const
{
    // A folder job's folder; a file's real folder (a linked image is
    // written there).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        SweepBefore(path, *messages);
    } else if (char* real = ::realpath(path.c_str(), nullptr)) {
        SweepBefore(FsUtil::DirName(real), *messages);
        std::free(real);
    }
}

void CommandLineJob::Prepare()
{
    MakePathAbsolute();
    command->Prepare();
    RunOnFile(path);
}

std::string CommandLineJob::ValuesNotWritten() const
{
    const std::size_t count = command->ValuesNotWritten();
    return count == 0 ? std::string() : ", " + FormatResString(ResId::IDS_VALUES_NOT_WRITTEN, {std::to_string(count)});
}

void CommandLineJob::RunPrepared(BatchDeferral& outcome)
{
    MakePathAbsolute();
    FinishFileJob([&outcome] { outcome.Run(); });
}
