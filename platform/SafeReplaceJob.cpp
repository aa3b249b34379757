// The job of the safe replace: its Trash folders and flush threads, and the
// temporary files that stopped replaces and jobs left behind.
#include "platform/SafeReplaceJob.h"

#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"
#include "platform/SafeReplaceInternal.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using FsUtil::DirName;

namespace SafeReplace {
namespace {

// The prefix of the temporary names of `target` (".<name>.IMI").
std::string TempPrefixOf(const std::string& target)
{
    const std::string pattern = FsUtil::BaseName(FsUtil::TempPatternBeside(target));
    return pattern.substr(0, pattern.find_last_not_of('X') + 1);
}

// Every temporary name in `folder` (".<name>.IMIxxxxxx"), as full paths by
// their prefix: what FindLeftovers finds for each file of the folder.
std::map<std::string, std::vector<std::string>> IndexLeftovers(const std::string& folder)
{
    std::map<std::string, std::vector<std::string>> index;
    // The parts of every such name, as those of a file named "x" show them.
    const std::string sample = FsUtil::JoinPath(folder, "x");
    const std::string prefixOfX = TempPrefixOf(sample); // ".x.IMI"
    const std::string tag = prefixOfX.substr(2);        // ".IMI"
    const std::size_t random = FsUtil::BaseName(FsUtil::TempPatternBeside(sample)).size() - prefixOfX.size();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return index;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (entry->d_name[0] != '.' || length < 1 + tag.size() + random) {
            continue;
        }
        const std::size_t prefix = length - random;
        if (std::strncmp(entry->d_name + prefix - tag.size(), tag.data(), tag.size()) != 0) {
            continue;
        }
        index[std::string(entry->d_name, prefix)].push_back(FsUtil::JoinPath(folder, entry->d_name));
    }
    ::closedir(dir);
    for (auto& [prefix, paths] : index) {
        std::sort(paths.begin(), paths.end());
    }
    return index;
}

thread_local Job* t_job = nullptr;

} // namespace

namespace detail {

// Temporary files of earlier replaces of `target` that were stopped before
// they could remove them (the program was killed, the machine went down).
std::vector<std::string> FindLeftovers(const std::string& target)
{
    std::vector<std::string> found;
    const std::string folder = DirName(target);
    // ".<name>.IMIXXXXXX": the names sought are the prefix and six more.
    const std::string pattern = FsUtil::BaseName(FsUtil::TempPatternBeside(target));
    const std::string prefix = pattern.substr(0, pattern.find_last_not_of('X') + 1);
    const std::size_t length = pattern.size();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return found;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::strlen(entry->d_name) == length && std::strncmp(entry->d_name, prefix.data(), prefix.size()) == 0
            && FsUtil::IsTempNameOf(entry->d_name, FsUtil::BaseName(target))) {
            found.push_back(FsUtil::JoinPath(folder, entry->d_name));
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The temporary files found of earlier replaces of a file: removed where no
// running program holds them, named where they could not be removed, left
// alone (and not named) where one holds them.
void SettleLeftovers(const std::vector<std::string>& found, Result& result)
{
    for (const std::string& path : found) {
        if (!FsUtil::IsTempName(FsUtil::BaseName(path))) {
            continue; // not a name this program makes
        }
        std::string why;
        switch (FsUtil::RemoveStrayTemp(path, why)) {
        case FsUtil::StrayTemp::Removed:
            result.removedLeftovers.push_back(path);
            break;
        case FsUtil::StrayTemp::Failed:
            result.leftovers.push_back(path);
            break;
        case FsUtil::StrayTemp::InUse:
            break;
        }
    }
}

} // namespace detail

Job::Job() = default;

Job::~Job() = default;

std::vector<std::string> Job::LeftoversOf(const std::string& target)
{
    const std::string folder = DirName(target);
    const std::string prefix = TempPrefixOf(target);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto index = m_leftovers.find(folder);
    if (index == m_leftovers.end()) {
        index = m_leftovers.emplace(folder, IndexLeftovers(folder)).first;
    }
    const auto found = index->second.find(prefix);
    return found != index->second.end() ? found->second : std::vector<std::string>();
}

void SweepStoppedJobs(const std::string& folder, Trash::Sweep& sweep)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const struct dirent* entry = ::readdir(dir)) {
            if (FsUtil::IsTempName(entry->d_name)) {
                names.push_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Trash::SweepTemp(FsUtil::JoinPath(folder, name), PlatformText(TextId::TempLeftByJob, {}), sweep);
    }
    std::string trashDir;
    std::string message;
    if (SUCCEEDED(Trash::FindTrashFor(folder, trashDir, message))) {
        Trash::SweepStoppedJobs(trashDir, sweep);
    }
}

Job* Job::Current()
{
    return t_job;
}

Job::Scope::Scope(Job& job) : m_previous(t_job), m_flushes(&job.m_flusher)
{
    t_job = &job;
}

Job::Scope::~Scope()
{
    t_job = m_previous;
}

} // namespace SafeReplace
