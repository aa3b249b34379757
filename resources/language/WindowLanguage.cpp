#include "resources/language/WindowLanguage.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/FsUtil.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

// Qt's own Russian translation of its standard texts.
constexpr char kQtTranslation[] = "qtbase_ru";

// The system errors the program tells in its own words.
struct SystemError {
    int err;
    unsigned text;
};
constexpr SystemError kSystemErrors[] = {
    {ENOENT, ResId::IDS_ERRNO_ENOENT}, {EACCES, ResId::IDS_ERRNO_EACCES}, {EPERM, ResId::IDS_ERRNO_EPERM},
    {ENOSPC, ResId::IDS_ERRNO_ENOSPC}, {EROFS, ResId::IDS_ERRNO_EROFS},   {EFBIG, ResId::IDS_ERRNO_EFBIG},
    {EIO, ResId::IDS_ERRNO_EIO},
};

// The folders that may hold Qt's translations: Qt's own, then one beside
// the program (an installation that brings its own).
QStringList TranslationFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

QTranslator* g_translator = nullptr;

} // namespace

const char* SystemErrorText(int err)
{
    // The table's texts live as long as the program: each is looked up once.
    static const auto texts = [] {
        std::vector<std::pair<int, std::string>> table;
        for (const SystemError& error : kSystemErrors) {
            table.emplace_back(error.err, LoadResString(error.text));
        }
        return table;
    }();
    for (const auto& [code, text] : texts) {
        if (code == err) {
            return text.c_str();
        }
    }
    return nullptr;
}

QString QtTranslationFile()
{
    for (const QString& folder : TranslationFolders()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(kQtTranslation) + QStringLiteral(".qm"));
        if (QFileInfo::exists(file)) {
            return file;
        }
    }
    return {};
}

bool InstallWindowLanguage()
{
    SystemErrorText(0);
    FsUtil::SetErrnoTextSource(&SystemErrorText);
    if (g_translator != nullptr) {
        return true;
    }
    const QString file = QtTranslationFile();
    if (file.isEmpty() || QCoreApplication::instance() == nullptr) {
        return false;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    g_translator = translator;
    return true;
}
