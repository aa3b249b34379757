// The texts that batch commands would have shown in message boxes. Batch mode
// opens no window: each text goes to the error stream at once, framed as the
// batch results are ("\n", the text, "\n"), and is counted, so that a job that
// goes on after one does not end as a success.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/HResult.h"

// Writes the text to the batch's error stream and counts it. On a batch
// worker (app/batch/BatchDeferral.h) the text waits for the main thread.
void ShowBatchMessage(const std::string& text);
// Writes a notice the same way without counting it: the job still succeeds.
void ShowBatchNotice(const std::string& text);
// How many texts have been shown since the process started.
std::size_t BatchMessageCount();
// The stream the texts go to (standard error unless set).
void SetBatchMessageStream(std::FILE* stream);

// The reason a result gives, for the end of a message: the system's error
// text for a system error, a short text for the image layer's own results.
std::string ResultText(HRESULT hr);

// Why an image could not be opened or read: exiv2's first error message when
// it gave one, else ResultText of the result.
std::string ReadFailureText(HRESULT hr, const std::vector<std::string>& exivMessages);
