/*
 * Provides a Qt tree model of folders that lists each level only when it is first opened. It is
 * built either over a list of places (home, the file system, mounted media from UserFolderPlaces)
 * or over one root folder. Each Node owns its child nodes and is the internal pointer of its
 * index. canFetchMore and fetchMore call FillChildren, which reads the folder, sorts the names,
 * and checks each child for at least one subfolder so the view knows whether to draw an expander.
 * PlaceHolding, FirstLevelBelowRoot and FindChildItem let a caller walk down from a path or id to
 * a row one level at a time.
 */
#include "ui/model/FolderTreeModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QLocale>
#include <QScopedValueRollback>

// One row of the tree. `row` is its position in its parent's `children`, which own it; `filled` is
// set once its folder has been listed; `hasSubfolder` comes from a one-entry look at the folder
// before it is filled.
struct CFolderTreeModel::Node {
    CFolderTreeItem item;
    std::string name;
    std::string path;
    Node* parent = nullptr;
    int row = 0;
    bool filled = false;
    bool hasSubfolder = false;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// A folder entry the tree lists: a folder (or a link to one) whose name does
// not begin with ".".
bool IsListedFolder(const std::string& folder, const dirent& entry)
{
    const char* name = entry.d_name;
    // This also skips "." and "..".
    if (name[0] == '.') {
        return false;
    }
    // What the folder says an entry is, where it says: only links and
    // entries of unknown type are looked at (a folder of many photos is
    // gone through without a look at each).
    if (entry.d_type == DT_DIR) {
        return true;
    }
    // Regular files, devices and other known non-folder types are rejected without a stat.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    // stat follows links, so a link to a folder counts as a folder. The join avoids "//" under the
    // root.
    const std::string path = (folder == "/" ? folder : folder + "/") + name;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of the listed folders of `folder`; the errno code on failure.
HRESULT ListFolders(const std::string& folder, std::vector<std::string>& names, bool firstOnly)
{
    // On failure `names` is left untouched. With `firstOnly` the read stops at the first listed
    // folder, which makes it a cheap probe for whether an expander is needed.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return HResultFromErrno(errno);
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsListedFolder(folder, *entry)) {
            names.emplace_back(entry->d_name);
            if (firstOnly) {
                break;
            }
        }
    }
    ::closedir(dir);
    return S_OK;
}

void SortNames(std::vector<std::string>& names)
{
    // Qt compares by code points in the C locale, numbers included (img10
    // before img2): there the neutral English order stands in.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Collator ties (for example "a" and "A" when case is ignored) are broken by byte order, so
    // the result does not depend on the input order. Numeric mode puts "img2" before "img10".
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const int result = collator.compare(QString::fromStdString(a), QString::fromStdString(b));
        return result != 0 ? result < 0 : a < b;
    });
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string path)
{
    // Trailing slashes are dropped but a lone "/" is kept: "/home/u//" becomes "/home/u", and
    // "///" becomes "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder that holds `path` ("/" for a top folder) and the last name.
void SplitLast(const std::string& path, std::string& folder, std::string& name)
{
    // "/home/u" gives folder "/home" and name "u". "/home" has its slash at 0, so it gives "/" and
    // "home". A path with no slash gives "/" and the whole path.
    const std::size_t slash = path.find_last_of('/');
    folder = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// HOME wins over the password entry. Home is listed only if it is absolute, is not "/", and exists
// as a folder; its label is its last name. The file system follows, then each folder under
// /media/<user> and /run/media/<user>, sorted. A media folder that cannot be read adds nothing.
std::vector<CFolderPlace> UserFolderPlaces(const std::string& fileSystemName)
{
    std::vector<CFolderPlace> places;
    const passwd* user = ::getpwuid(::getuid());
    const char* homeVariable = std::getenv("HOME");
    std::string home = homeVariable != nullptr && *homeVariable != '\0'
                           ? std::string(homeVariable)
                           : std::string(user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "");
    home = WithoutTrailingSlashes(home);
    if (!home.empty() && home.front() == '/' && home != "/" && IsFolder(home)) {
        std::string folder;
        std::string name;
        SplitLast(home, folder, name);
        places.push_back({name, home});
    }
    places.push_back({fileSystemName, "/"});
    const char* userVariable = std::getenv("USER");
    const std::string userName = userVariable != nullptr && *userVariable != '\0'
                                     ? std::string(userVariable)
                                     : std::string(user != nullptr && user->pw_name != nullptr ? user->pw_name : "");
    if (!userName.empty()) {
        for (const std::string& media : {"/media/" + userName, "/run/media/" + userName}) {
            std::vector<std::string> names;
            if (SUCCEEDED(ListFolders(media, names, false))) {
                SortNames(names);
                for (const std::string& name : names) {
                    places.push_back({name, media + "/" + name});
                }
            }
        }
    }
    return places;
}

CFolderTreeModel::CFolderTreeModel(QObject* parent, std::vector<CFolderPlace> places)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()), m_places(std::move(places))
{
    // The invisible root offers an expander only when there are places to show.
    m_root->hasSubfolder = !m_places.empty();
}

// Picks the deepest place that is the target or holds it; "/" holds everything. `below` gets the
// names left to walk, skipping empty parts from doubled slashes. With places "/home/u" and "/",
// "/home/u/Pictures/2020" gives the "/home/u" row with {"Pictures", "2020"}. Only places already
// filled as rows are searched.
QModelIndex CFolderTreeModel::PlaceHolding(const std::string& path, std::vector<std::string>& below) const
{
    below.clear();
    const std::string target = WithoutTrailingSlashes(path);
    const Node* best = nullptr;
    for (const auto& child : m_root->children) {
        if (!HasPlaces() || child->path.empty()) {
            break;
        }
        const std::string& place = child->path;
        const bool holds = place == "/" || target == place
                           || (target.size() > place.size() && target.compare(0, place.size(), place) == 0
                               && target[place.size()] == '/');
        if (holds && (best == nullptr || place.size() > best->path.size())) {
            best = child.get();
        }
    }
    if (best == nullptr) {
        return {};
    }
    // "/" is followed directly by the first name, so the walk starts at 1. Any other place is
    // followed by a slash, so it starts past that slash.
    std::size_t at = best->path == "/" ? 1 : best->path.size() + 1;
    while (at < target.size()) {
        const std::size_t slash = target.find('/', at);
        const std::size_t end = slash == std::string::npos ? target.size() : slash;
        if (end > at) {
            below.push_back(target.substr(at, end - at));
        }
        at = end + 1;
    }
    return createIndex(best->row, 0, const_cast<Node*>(best));
}

// The root keeps an empty absolute id when it is "/" or when the path cannot be turned into an id.
// It claims a subfolder so the view asks to fetch its first level.
CFolderTreeModel::CFolderTreeModel(QObject* parent, const std::string& rootFolder)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    m_root->path = rootFolder;
    while (m_root->path.size() > 1 && m_root->path.back() == '/') {
        m_root->path.pop_back();
    }
    if (m_root->path != "/") {
        LPITEMIDLIST absolute = nullptr;
        if (SUCCEEDED(PathToPidl(&absolute, m_root->path))) {
            m_root->item.absolute.Attach(absolute);
        }
    }
    m_root->hasSubfolder = true;
}

// Returns the level count of the root's id when `absolute` starts with the same item names,
// otherwise 0. For a root "/home/u" (2 levels), "/home/u/a" gives 2, the level where the tree's
// own rows begin.
int CFolderTreeModel::FirstLevelBelowRoot(LPCITEMIDLIST absolute) const
{
    if (m_root->item.absolute.IsEmpty() || absolute == nullptr) {
        return 0;
    }
    const int levels = PidlCount(m_root->item.absolute.Get());
    if (PidlCount(absolute) < levels) {
        return 0;
    }
    for (int level = 0; level < levels; ++level) {
        if (PidlItemName(absolute, level) != PidlItemName(m_root->item.absolute.Get(), level)) {
            return 0;
        }
    }
    return levels;
}

CFolderTreeModel::~CFolderTreeModel() = default;

CFolderTreeModel::Node* CFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    // The invalid index stands for the root node.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// Refills from scratch: existing rows are removed first, so every node and FolderItem pointer
// below `parent` is destroyed. Calling it again reloads the level.
HRESULT CFolderTreeModel::FillChildren(const QModelIndex& parent)
{
    if (parent.isValid() && parent.model() != this) {
        return E_POINTER;
    }
    // A fetch asked for by a listener of this change waits for a later one:
    // one change of the rows at a time.
    const QScopedValueRollback<bool> changing(m_changing, true);
    Node* node = NodeOf(parent);
    if (!node->children.empty()) {
        beginRemoveRows(parent, 0, static_cast<int>(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    if (!parent.isValid() && HasPlaces()) {
        FillPlaces();
        return S_OK;
    }
    std::vector<std::string> names;
    const HRESULT listed = ListFolders(node->path, names, false);
    node->filled = true;
    // A folder that cannot be read is still marked filled, with no subfolder. Its expander goes
    // away and fetchMore does not retry; only an explicit FillChildren does.
    node->hasSubfolder = SUCCEEDED(listed) && !names.empty();
    if (FAILED(listed)) {
        if (parent.isValid()) {
            // Lets the view redraw the parent's expander, since the row's own data did not change.
            emit dataChanged(parent, parent);
        }
        return listed;
    }
    SortNames(names);
    if (!names.empty()) {
        beginInsertRows(parent, 0, static_cast<int>(names.size()) - 1);
        for (const std::string& name : names) {
            auto child = std::make_unique<Node>();
            child->name = name;
            child->path = (node->path == "/" ? node->path : node->path + "/") + name;
            child->parent = node;
            child->row = static_cast<int>(node->children.size());
            child->item.folder = node->path;
            LPITEMIDLIST relative = PidlFromName(name);
            child->item.relative.Attach(relative);
            // At the "/" root the parent id is empty, so the child's absolute id is its one
            // relative level.
            LPITEMIDLIST absolute =
                PidlConcat(node->item.absolute.IsEmpty() ? nullptr : node->item.absolute.Get(), relative);
            child->item.absolute.Attach(absolute);
            std::vector<std::string> first;
            child->hasSubfolder = SUCCEEDED(ListFolders(child->path, first, true)) && !first.empty();
            node->children.push_back(std::move(child));
        }
        endInsertRows();
    }
    if (parent.isValid()) {
        emit dataChanged(parent, parent);
    }
    return S_OK;
}

// Places that are not folders at this moment get no row. Rows keep the order of `m_places`.
void CFolderTreeModel::FillPlaces()
{
    std::vector<const CFolderPlace*> shown;
    for (const CFolderPlace& place : m_places) {
        if (IsFolder(place.path)) {
            shown.push_back(&place);
        }
    }
    m_root->filled = true;
    m_root->hasSubfolder = !shown.empty();
    if (shown.empty()) {
        return;
    }
    beginInsertRows({}, 0, static_cast<int>(shown.size()) - 1);
    for (const CFolderPlace* place : shown) {
        auto child = std::make_unique<Node>();
        child->name = place->name;
        child->path = WithoutTrailingSlashes(place->path);
        child->parent = m_root.get();
        child->row = static_cast<int>(m_root->children.size());
        LPITEMIDLIST absolute = nullptr;
        if (SUCCEEDED(PathToPidl(&absolute, child->path))) {
            child->item.absolute.Attach(absolute);
        }
        if (child->path == "/") {
            // The whole file system: its own folder with an id of no level.
            child->item.folder = "/";
            child->item.relative.Attach(PidlClone(child->item.absolute.Get()));
        } else {
            std::string name;
            SplitLast(child->path, child->item.folder, name);
            child->item.relative.Attach(PidlFromName(name));
        }
        std::vector<std::string> first;
        child->hasSubfolder = SUCCEEDED(ListFolders(child->path, first, true)) && !first.empty();
        m_root->children.push_back(std::move(child));
    }
    endInsertRows();
}

// Only the first level of `id` is matched, by name, and only against rows already filled. An id
// with an empty first name finds nothing.
QModelIndex CFolderTreeModel::FindChildItem(LPCITEMIDLIST id, const QModelIndex& parent) const
{
    const std::string name = PidlItemName(id, 0);
    const Node* node = NodeOf(parent);
    if (name.empty() || node == nullptr) {
        return {};
    }
    for (const auto& child : node->children) {
        if (child->name == name) {
            return createIndex(child->row, 0, child.get());
        }
    }
    return {};
}

const CFolderTreeItem* CFolderTreeModel::FolderItem(const QModelIndex& index) const
{
    // The pointer stays valid until the rows holding this node are refilled or the model is
    // destroyed.
    return index.isValid() && index.model() == this ? &NodeOf(index)->item : nullptr;
}

bool CFolderTreeModel::IsFilled(const QModelIndex& index) const
{
    return NodeOf(index)->filled;
}

QModelIndex CFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the row against rowCount, so the vector access below stays in range.
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    Node* node = NodeOf(parent);
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex CFolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) {
        return {};
    }
    Node* parentNode = NodeOf(child)->parent;
    // Top-level rows report the invalid index as their parent, as Qt requires.
    if (parentNode == nullptr || parentNode == m_root.get()) {
        return {};
    }
    return createIndex(parentNode->row, 0, parentNode);
}

int CFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(NodeOf(parent)->children.size());
}

int CFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool CFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return false;
    }
    const Node* node = NodeOf(parent);
    // A folder not yet listed but known to hold a subfolder reports children, so the view draws an
    // expander before the folder is read.
    return !node->children.empty() || (!node->filled && node->hasSubfolder);
}

QVariant CFolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const Node* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(node->name);
    case Qt::DecorationRole:
        // Without an icon source the row has no icon.
        return m_iconSource ? m_iconSource(node->path) : QVariant();
    case Qt::ToolTipRole:
        return QString::fromStdString(node->path);
    default:
        return {};
    }
}

bool CFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return false;
    }
    const Node* node = NodeOf(parent);
    return !node->filled && node->hasSubfolder;
}

void CFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    // A fetch asked for while FillChildren is changing rows (for instance by a view reacting to
    // its signals) is dropped; the view asks again later.
    if (!m_changing && canFetchMore(parent)) {
        FillChildren(parent);
    }
}
