// A safe replace prepared now and committed later, and many committed
// together.
#include "platform/SafeReplaceGroup.h"

#include "platform/FsUtil.h"
#include "platform/SafeReplaceInternal.h"

#include <pthread.h>
#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace SafeReplace {
namespace {

// fsync of each folder, all at the same time (a thread each but the last,
// done on the calling thread); the results in the folders' order.
std::vector<HRESULT> FlushFoldersTogether(const std::vector<std::string>& folders)
{
    std::vector<HRESULT> results(folders.size(), S_OK);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i + 1 < folders.size()) {
            try {
                threads.emplace_back([&results, &folders, i] { results[i] = FsUtil::FsyncDir(folders[i]); });
                continue;
            } catch (const std::system_error&) {
                // No thread to be had: flushed here.
            }
        }
        results[i] = FsUtil::FsyncDir(folders[i]);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

} // namespace

using detail::ReadBackVerifier;

Pending::Pending(std::unique_ptr<Replacer> replacer) : m_replacer(std::move(replacer)) {}

Pending::~Pending() = default;

const std::string& Pending::RealPath() const
{
    return m_replacer->RealPath();
}

Result Pending::Commit()
{
    if (!m_replacer) {
        Result result;
        result.hr = E_UNEXPECTED;
        result.step = Step::Stopped;
        result.message = PlatformText(TextId::ReplaceCommittedBefore, {});
        return result;
    }
    Result result = m_replacer->Committed() ? m_replacer->GetResult() : m_replacer->Commit();
    m_replacer.reset();
    return result;
}

Result PrepareReplaceWith(const std::string& path, const Writer& write, const FileState& readState,
                          const Options& options, std::unique_ptr<Pending>& pending)
{
    pending.reset();
    const Verifier verify = [](const std::string& temp, std::string& message) {
        return ReadBackVerifier(temp, nullptr, 0, message);
    };
    auto replacer = std::make_unique<Replacer>(path, readState, options);
    Result result = replacer->Prepare(write, verify);
    if (result.Succeeded()) {
        pending.reset(new Pending(std::move(replacer)));
    }
    return result;
}

Group::Group(Trash::Finder* finder, bool goOnPastFileFailures) : m_finder(finder), m_goOn(goOnPastFileFailures) {}

Group::~Group()
{
    if (m_flusher.joinable()) {
        m_flusher.join();
    }
}

void Group::Add(Pending& pending)
{
    if (pending.m_replacer && !pending.m_replacer->Committed()) {
        m_members.push_back(Member{pending.m_replacer.get(), nullptr});
    }
}

void Group::Add(PendingRename& rename)
{
    m_members.push_back(Member{nullptr, &rename});
}

void Group::DropFrom(std::size_t from)
{
    for (std::size_t i = from; i < m_members.size(); ++i) {
        if (m_members[i].replacer != nullptr) {
            m_members[i].replacer->Stop();
        } else {
            m_members[i].rename->Drop();
        }
    }
}

std::size_t Group::Commit()
{
    Begin();
    return Finish();
}

std::size_t Group::Begin(Group* earlier)
{
    if (m_begun) {
        return m_stop;
    }
    m_begun = true;
    const std::size_t count = m_members.size();
    std::size_t stop = count;
    Trash::PutOptions put;
    put.finder = m_finder;
    put.canonicalPath = true;
    // A replace that failed for a cause of its own file is left out where
    // the group goes on past such failures (its result stays); any other
    // failure stops the group there. True: left out.
    m_leftOut.assign(count, false);
    auto leaveOut = [this](std::size_t i) {
        const Replacer* r = m_members[i].replacer;
        m_leftOut[i] = m_goOn && r != nullptr && !FailsEveryLaterFile(r->GetResult());
        return m_leftOut[i];
    };
    // The replaces still under way, in order.
    auto replacing = [this](std::size_t i) { return m_leftOut[i] ? nullptr : m_members[i].replacer; };

    // 9 and 10, the change checks; 11 begun, each .trashinfo written (its
    // write-back started).
    for (std::size_t i = 0; i < stop; ++i) {
        Replacer* r = replacing(i);
        if (r != nullptr && (!r->CheckUnchanged() || !r->StageTrash(put)) && !leaveOut(i)) {
            stop = i;
        }
    }
    // 11. Every .trashinfo on disk, then named and its old file linked; each
    // Trash's folders flushed once.
    for (std::size_t i = 0; i < stop; ++i) {
        Replacer* r = replacing(i);
        if (r != nullptr && !r->FlushTrashEntry() && !leaveOut(i)) {
            stop = i;
        }
    }
    for (std::size_t i = 0; i < stop; ++i) {
        Replacer* r = replacing(i);
        if (r != nullptr && !r->PlaceTrashEntry() && !leaveOut(i)) {
            stop = i;
        }
    }
    // The folders in the order of the members that first need them: when
    // one fails, that member fails, and the members before it need only
    // folders flushed already. They are flushed at the same time (and while
    // the earlier group's folders are), and their results taken in order.
    std::vector<std::string> folders;
    std::vector<std::size_t> firsts;
    for (std::size_t i = 0; i < stop; ++i) {
        const Replacer* r = replacing(i);
        if (r == nullptr || r->PlacedEntry() == nullptr) {
            continue;
        }
        for (const std::string& folder : Trash::FoldersToFlush(*r->PlacedEntry())) {
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(folder);
                firsts.push_back(i);
            }
        }
    }
    const std::vector<HRESULT> trashFlushed = FlushFoldersTogether(folders);
    for (std::size_t f = 0; f < folders.size() && firsts[f] < stop; ++f) {
        if (FAILED(trashFlushed[f])) {
            m_members[firsts[f]].replacer->TrashFolderFlushFailed(trashFlushed[f]);
            stop = firsts[f];
        }
    }
    // The earlier group done with: where it failed a member (an export file
    // whose folder is not on disk), the job stops there and nothing of this
    // group is renamed.
    if (earlier != nullptr && earlier->Finish() < earlier->Size()) {
        stop = 0;
        DropFrom(0);
    } else {
        DropFrom(stop == count ? count : stop + 1);
    }

    // 12. The renames, each old file checked again first.
    for (std::size_t i = 0; i < stop; ++i) {
        const Member& m = m_members[i];
        if (m_leftOut[i]) {
            continue;
        }
        const bool renamed = m.replacer != nullptr ? m.replacer->Rename() : SUCCEEDED(m.rename->RenameInGroup());
        if (!renamed && !leaveOut(i)) {
            stop = i;
            DropFrom(i + 1);
        }
    }
    m_stop = stop;

    // 13. Each folder with a new file on disk, once: started here, on its own
    // thread; Finish takes the results.
    m_memberFolder.assign(stop, -1);
    m_memberFault.assign(stop, S_OK);
    for (std::size_t i = 0; i < stop; ++i) {
        const Member& m = m_members[i];
        if (m_leftOut[i]) {
            continue;
        }
        if (m.replacer != nullptr) {
            m_memberFault[i] = m.replacer->FolderFault();
        }
        if (FAILED(m_memberFault[i])) {
            continue;
        }
        const std::string folder = m.replacer != nullptr ? m.replacer->Folder() : m.rename->Folder();
        const auto at = std::find(m_folders.begin(), m_folders.end(), folder);
        m_memberFolder[i] = static_cast<int>(at - m_folders.begin());
        if (at == m_folders.end()) {
            m_folders.push_back(folder);
        }
    }
    if (!m_folders.empty()) {
        try {
            m_flusher = std::thread([this] {
                ::pthread_setname_np(::pthread_self(), "folder flush");
                m_flushed = FlushFoldersTogether(m_folders);
            });
        } catch (const std::system_error&) {
            m_flushed = FlushFoldersTogether(m_folders);
        }
    }
    return stop;
}

std::size_t Group::Finish()
{
    if (m_finished || !m_begun) {
        return m_finished ? m_failed : m_members.size();
    }
    m_finished = true;
    if (m_flusher.joinable()) {
        m_flusher.join();
    }
    std::size_t failed = m_stop;
    for (std::size_t i = 0; i < m_stop; ++i) {
        const Member& m = m_members[i];
        if (m_leftOut[i]) {
            continue;
        }
        const HRESULT hr =
            m_memberFolder[i] >= 0 ? m_flushed[static_cast<std::size_t>(m_memberFolder[i])] : m_memberFault[i];
        if (m.replacer != nullptr) {
            m.replacer->Finish(hr);
        } else {
            m.rename->FolderFlushed(hr);
            if (FAILED(hr) && failed == m_stop) {
                failed = i;
            }
        }
    }
    m_failed = failed;
    return failed;
}

} // namespace SafeReplace
