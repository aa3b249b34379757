// One batch job: a line parsed into a target (a file or a folder) and a
// command, run on the target's image or on every supported image of the
// folder. Every job ends by throwing an Exception, success included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch/BatchMessages.h"
#include "app/batch/BatchPool.h"
#include "app/batch/Command.h"
#include "app/batch/JobImageSource.h"

// What a job is built from: its own registry and image source, and the
// command classes. The program uses the standard ones; tests plug in others.
struct JobServices {
    std::function<std::unique_ptr<IJobImageSource>()> createImageSource = CreateStandardJobImageSource;
    std::function<std::unique_ptr<Command>(ParsedCommand)> createCommand = CreateCommand;
    // Worker threads for the files of a folder: 0 takes ZANDREL_WORKERS from
    // the environment, else one per processor; 1 works file by file on the
    // calling thread. Whatever the number, output, order and failures are
    // those of file by file (app/batch/BatchDeferral.h).
    int workers = 0;
    // Where the job's commands show their texts (app/batch/BatchMessages.h);
    // none: a StreamMessageSink on standard error. The jobs of one command
    // file share one.
    std::shared_ptr<BatchMessageSink> messages;
};

// A line holds at most this many tag items; more is a syntax error.
constexpr int kMaxTagItems = 100;

class CommandLineJob {
public:
    // Builds the job's registry, then parses the line. Throws Exception on a
    // syntax error.
    explicit CommandLineJob(std::string line, const JobServices& services = JobServices());
    CommandLineJob(const CommandLineJob&) = delete;
    CommandLineJob& operator=(const CommandLineJob&) = delete;
    ~CommandLineJob();

    // Runs the command on the target; always ends by throwing Exception:
    // text IDS_BATCH_SUCCESS on success, an error text otherwise.
    [[noreturn]] void Run();

    // A command file's lines may be prepared ahead of their turn
    // (app/Run.cpp). Whether this line may: its target is one regular file
    // with an image's name (a symbolic link is not looked through), and its
    // command works on its image alone; `item` then receives what the line
    // holds in memory (BatchPool::ImageItem), and `files` the files it reads
    // or writes: the image, an import file, an export file.
    bool PreparesAhead(BatchPool::Item& item, std::vector<std::string>& files) const;
    // On a worker, inside the line's deferral: opens the image and runs the
    // command, as Run would.
    void Prepare();
    // What jobs that were stopped left in the folder the job writes in (its
    // target folder, or the real folder of its file) and in the Trash:
    // removed and named, as Run does first. Once per folder in a run. A
    // command file calls it for the lines it prepares ahead, before any of
    // them is started.
    void SweepLeftovers() const;
    // On the main thread in the line's turn: runs what Prepare left and ends
    // as Run ends on the line's file, by throwing the result.
    [[noreturn]] void RunPrepared(BatchDeferral& outcome);

    // Whether the job's image source opens images on several threads at once.
    bool OpensInParallel() const { return registry->OpensInParallel(); }
    const std::string& GetPath() const { return path; }
    const Command* GetCommand() const { return command.get(); }

private:
    void Parse(const std::string& line, const JobServices& services);
    // The tag list after the target: the items into `parsed`. Throws
    // Exception on a syntax error, naming the item at fault.
    void ParseTagList(const std::string& rest, ParsedCommand& parsed) const;
    void RunOnFile(const std::string& filePath);
    // A relative target becomes the absolute path it names from the current
    // folder: the form every failure line names a file in.
    void MakePathAbsolute();
    // The end of a job on one file: `work` run, then the result thrown.
    [[noreturn]] void FinishFileJob(const std::function<void()>& work);
    // Whether the command rewrites its image (all but the exports).
    bool Rewrites() const;
    // How many workers a folder of `files` gets: 1 runs it file by file.
    unsigned WorkersFor(std::size_t files) const;
    // ", " and the count of values the command did not write; empty when
    // it wrote every one.
    std::string ValuesNotWritten() const;

    std::string path;
    std::unique_ptr<IJobImageSource> registry;
    std::unique_ptr<Command> command;
    std::shared_ptr<BatchMessageSink> messages;
    // The command works on its image alone (no message boxes, no database).
    bool parallelCommand = false;
    // The files the command reads or writes beside its image.
    CommandVerb verb = CommandVerb::Edit;
    std::string importPath;
    int workers = 0;
};

// A quoted part of a line (a target or an import path) whose opening double
// quote stands at `open`: its text runs up to the next double quote; two
// double quotes in a row inside it stand for one ("it's ""quoted"".jpg").
// Answers the closing quote's index, or npos when the text runs to the end
// of the line.
std::size_t ReadQuoted(std::string_view line, std::size_t open, std::string& text);
// `text` in double quotes, with each double quote in it doubled: what
// ReadQuoted reads back as `text`.
std::string QuoteForLine(std::string_view text);

// Splits a line into its target path and the rest: a line that begins with a
// double quote has the quoted text (ReadQuoted) as its target, and the
// character after the closing quote is dropped (the job refuses a line where
// that is no white space); otherwise leading blanks are skipped and the
// target ends at the next blank, which is dropped.
void SplitJobLine(const std::string& line, std::string& target, std::string& rest);

// Whether a token is one of the command words ("ClearExif", "ExportXML",
// ...), exactly; and whether a text holds one anywhere.
bool IsCommandWord(std::string_view token);
bool ContainsCommandWord(std::string_view text);
// The command word a token is when case is not minded ("clearexif" gives
// "ClearExif"); empty when it is none.
std::string_view CommandWordIgnoringCase(std::string_view token);

// Why a line that names a target runs no command (nothing after the target,
// a word that is no command, a command where the target belongs): the
// detail of its syntax error, the same on the command line and in a command
// file.
std::string NoCommandReason(const std::string& line);

// The first token of the rest of a job line: after leading white space, up to
// the next white space. Only this token can name a command.
std::string FirstTokenOf(const std::string& rest);

// True when the end of `name` is one of the supported image extensions,
// compared without regard to case.
bool HasSupportedExtension(const std::string& name);
