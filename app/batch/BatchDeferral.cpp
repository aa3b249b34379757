/*
 * Worker threads fill a BatchDeferral through its Scope, which makes it the thread's current one
 * and gives it a holder for pending renames. Add, AddShown and AddCommit each first move those
 * renames in, so the actions keep the order in which files were written. The main thread then
 * calls Run, or commits the held files together through AddToGroup before Run reports them.
 */
#include "app/batch/BatchDeferral.h"

#include "app/batch/Command.h"
#include "app/batch/Exception.h"
#include "platform/AtomicFile.h"
#include "platform/SafeReplace.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <utility>

namespace {

// Per thread, so each worker sees only its own deferral; Scope saves and restores the previous
// value.
thread_local BatchDeferral* t_current = nullptr;

} // namespace

BatchDeferral::BatchDeferral() = default;

BatchDeferral::~BatchDeferral() = default;

BatchDeferral* BatchDeferral::Current()
{
    return t_current;
}

void BatchDeferral::Add(std::function<void()> action)
{
    // Taking the renames first puts the export files written so far ahead of this action.
    TakeRenames();
    m_actions.push_back(std::move(action));
}

void BatchDeferral::AddShown(std::function<void()> action)
{
    Add(std::move(action));
    m_shows = true;
}

void BatchDeferral::TakeRenames()
{
    if (!m_renames) {
        return;
    }
    for (PendingRename& rename : m_renames->Take()) {
        // The rename as the export would have done it: a failure is the
        // export's failure, with the text the exports give.
        auto held = std::make_shared<PendingRename>(std::move(rename));
        // A null save marks this commit as a rename for AddToGroup.
        m_commits.push_back(Commit{nullptr, held});
        m_actions.push_back([held] {
            const HRESULT hr = held->Commit();
            if (FAILED(hr)) {
                throw Exception(LoadResString(ResId::IDS_ERROR),
                                FormatResString(ResId::IDS_CANNOT_WRITE_FILE, {held->Path(), HResultText(hr)}));
            }
        });
    }
}

void BatchDeferral::AddCommit(std::shared_ptr<SafeReplace::Pending> pending, std::function<void()> action)
{
    TakeRenames();
    m_commits.push_back(Commit{std::move(pending), nullptr});
    m_actions.push_back(std::move(action));
}

bool BatchDeferral::StopsJob() const
{
    if (!m_thrown) {
        return false;
    }
    try {
        // Rethrowing is how the stored exception's type is tested: only a FileRefused lets the job
        // go on.
        std::rethrow_exception(m_thrown);
    } catch (const FileRefused&) {
        return false;
    } catch (...) {
        return true;
    }
}

bool BatchDeferral::EndsFileJob() const
{
    return m_thrown != nullptr || m_shows;
}

void BatchDeferral::AddToGroup(const std::vector<BatchDeferral*>& outcomes, SafeReplace::Group& group)
{
    for (BatchDeferral* outcome : outcomes) {
        for (const Commit& commit : outcome->m_commits) {
            if (commit.save) {
                group.Add(*commit.save);
            } else {
                group.Add(*commit.rename);
            }
        }
    }
}

void BatchDeferral::Run()
{
    // Moved out and cleared before running, so an action that throws leaves the deferral empty and
    // the rest are dropped with the local vector.
    std::vector<std::function<void()>> actions = std::move(m_actions);
    m_actions.clear();
    m_commits.clear();
    m_shows = false;
    for (std::function<void()>& action : actions) {
        action();
        // Done with: what it held (an image, a pending file) goes now.
        action = nullptr;
    }
    if (m_thrown) {
        std::exception_ptr thrown = std::move(m_thrown);
        // Cleared before rethrowing, so a second Run does not throw it again.
        m_thrown = nullptr;
        std::rethrow_exception(thrown);
    }
}

BatchDeferral::Scope::Scope(BatchDeferral& deferral) : m_deferral(deferral), m_previous(t_current)
{
    m_deferral.m_renames = std::make_unique<DeferredRenames>();
    t_current = &m_deferral;
}

BatchDeferral::Scope::~Scope()
{
    // Renames written up to the scope's end join the actions before their holder is dropped.
    m_deferral.TakeRenames();
    m_deferral.m_renames.reset();
    t_current = m_previous;
}
