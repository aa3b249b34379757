// The texts that batch commands would have shown in message boxes, and where
// they go. Batch mode opens no window: every job is given a sink (JobServices),
// and the commands show their texts through it. A sink counts the texts it
// shows, so that a job that goes on after one does not end as a success;
// notices are shown and not counted. The program's sink writes each text to
// the error stream at once, framed as the batch results are ("\n", the text,
// "\n"); tests give their own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "metadata/ImiResults.h"

class BatchMessageSink {
public:
    virtual ~BatchMessageSink() = default;
    BatchMessageSink(const BatchMessageSink&) = delete;
    BatchMessageSink& operator=(const BatchMessageSink&) = delete;

    // Shows the text and counts it. On a batch worker (app/batch/BatchDeferral.h)
    // the text waits for the main thread, which shows the texts of the files
    // in the folder's order; the sink must outlive the job.
    void Show(const std::string& text);
    // Shows the values an import could not set in a file it wrote all the
    // same: counted as Show counts (the job does not succeed), and also
    // apart, since the file itself was done.
    void ShowValuesNotSet(const std::string& text);
    // Shows a notice the same way without counting it: the job still succeeds.
    void Notice(const std::string& text);
    // How many texts Show and ShowValuesNotSet have shown so far (those
    // still waiting on a worker not included).
    std::size_t Count() const { return m_count; }
    // How many of them say that a file was not done: Count() less the texts
    // of ShowValuesNotSet.
    std::size_t FileFailures() const { return m_count - m_valuesNotSet; }

protected:
    BatchMessageSink() = default;
    // Writes one text, a message or a notice; called on the thread that runs
    // the job, one text after the other.
    virtual void Write(const std::string& text) = 0;

private:
    // Shows `text` and counts it, among the values not set too where it
    // names them.
    void Counted(const std::string& text, bool valuesNotSet);

    std::size_t m_count = 0;
    std::size_t m_valuesNotSet = 0;
};

// The command line's sink: each text framed by line breaks on a stream.
class StreamMessageSink final : public BatchMessageSink {
public:
    explicit StreamMessageSink(std::FILE* stream = stderr) : m_stream(stream) {}

protected:
    void Write(const std::string& text) override;

private:
    std::FILE* m_stream;
};

// Why an image could not be opened or read: exiv2's first error message when
// it gave one, else ResultText (metadata/ImiResults.h) of the result.
std::string ReadFailureText(HRESULT hr, const std::vector<std::string>& exivMessages);
