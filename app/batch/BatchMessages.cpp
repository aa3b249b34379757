/*
 * Routes batch texts to a sink. On a worker with a current BatchDeferral, each call is queued and
 * replayed later, and only the replay writes and counts.
 */
#include "app/batch/BatchMessages.h"

#include "app/batch/BatchDeferral.h"

void BatchMessageSink::Show(const std::string& text)
{
    Counted(text, false);
}

void BatchMessageSink::ShowValuesNotSet(const std::string& text)
{
    Counted(text, true);
}

void BatchMessageSink::Counted(const std::string& text, bool valuesNotSet)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        // The closure captures this, and the replay reruns Counted with no deferral current, so it
        // writes and counts then.
        deferral->AddShown([this, text, valuesNotSet] { Counted(text, valuesNotSet); });
        return;
    }
    Write(text);
    ++m_count;
    if (valuesNotSet) {
        ++m_valuesNotSet;
    }
}

void BatchMessageSink::Notice(const std::string& text)
{
    if (BatchDeferral* deferral = BatchDeferral::Current()) {
        deferral->Add([this, text] { Notice(text); });
        return;
    }
    Write(text);
}

void StreamMessageSink::Write(const std::string& text)
{
    const std::string framed = "\n" + text + "\n";
    std::fwrite(framed.data(), 1, framed.size(), m_stream);
    std::fflush(m_stream);
}

std::string ReadFailureText(HRESULT hr, const std::vector<std::string>& exivMessages)
{
    static const std::string kError = "Error: ";
    for (const std::string& message : exivMessages) {
        // The first message starting "Error: " with text after it is used: "Error: bad tag" gives
        // ResultText(hr) + " (bad tag)".
        if (message.compare(0, kError.size(), kError) == 0 && message.size() > kError.size()) {
            return ResultText(hr) + " (" + message.substr(kError.size()) + ")";
        }
    }
    return ResultText(hr);
}
