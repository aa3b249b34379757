/*
 * Builds the export page around a CTagChoice that is given the file-path tag's key, plus a
 * use-template checkbox and a comment field. The controls start from the CExportTemplate record,
 * and Apply writes all three back into it. Saving writes a text file from the page's current
 * controls and then applies them; loading replaces only the chosen tags and the comment. Both file
 * actions get their path from IFrameDialogs and report failures through ShowFileMessage with a
 * string id chosen from the result.
 */
#include "ui/options/CustomizeExportDlgPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "ui/model/ExportTemplateFile.h"
#include "ui/options/FileMessage.h"
#include "ui/options/TagChoice.h"
#include "ui/seams/FrameDialogs.h"

using namespace ZEVUza;

namespace {

// Only saving proposes a file name. Both dialogs offer just the .txt filter and ask before
// overwriting.
FileDialogRequest TemplateFileRequest(bool save)
{
    FileDialogRequest request;
    request.defaultSuffix = QStringLiteral("txt");
    if (save) {
        request.defaultName = QStringLiteral("template");
    }
    request.filters = {{QStringLiteral("Text Files (*.txt)"), QStringLiteral("*.txt")}};
    request.askBeforeOverwrite = true;
    return request;
}

} // namespace

CCustomizeExportDlgPage::CCustomizeExportDlgPage(const CTagsRegistryServer& registry, CExportTemplate& exportTemplate,
                                                 IFramePrompts& prompts, IFrameDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_registry(registry), m_template(&exportTemplate), m_prompts(prompts), m_dialogs(dialogs)
{
    setObjectName(QString::number(IDD));
    m_use = new QCheckBox(QStringLiteral("Использовать шаблон для экспорта"), this);
    m_use->setObjectName(QString::number(IDC_USE_TEMPLATE));
    m_groups = new QComboBox(this);
    m_groups->setObjectName(QString::number(IDC_GROUP));
    m_tags = new QListWidget(this);
    m_tags->setObjectName(QString::number(IDC_TAGS));
    m_exported = new QListWidget(this);
    m_exported->setObjectName(QString::number(IDC_EXPORTED));
    m_exported->setSelectionMode(QAbstractItemView::SingleSelection);
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QString::number(IDC_COMMENT));

    const auto button = [this](unsigned id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* selectAll = button(IDC_SELECT_ALL, "Выбрать все");
    QPushButton* removeAll = button(IDC_REMOVE_ALL, "Удалить все");
    QPushButton* save = button(IDC_SAVE, "Сохранить шаблон");
    QPushButton* load = button(IDC_LOAD, "Загрузить шаблон");

    auto* middle = new QVBoxLayout;
    middle->addWidget(selectAll);
    middle->addWidget(removeAll);
    middle->addStretch(1);
    auto* files = new QHBoxLayout;
    files->addWidget(save);
    files->addWidget(load);
    files->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_use, 0, 0, 1, 3);
    grid->addWidget(m_groups, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Список экспортируемых тегов"), this), 1, 2);
    grid->addWidget(m_tags, 2, 0);
    grid->addLayout(middle, 2, 1);
    grid->addWidget(m_exported, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Комментарий к шаблону"), this), 3, 0, 1, 3);
    grid->addWidget(m_comment, 4, 0, 1, 3);
    grid->addLayout(files, 5, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // The choice is given the file-path tag's key, and the starting list runs the record's keys
    // through TemplateKeysWithFilePath.
    m_choice = new CTagChoice(registry, m_groups, m_tags, m_exported, registry.GetTagKey(kTemplateFilePathTag), this);
    // Select-all and remove-all are connected straight to the choice object, with no page code in
    // between.
    connect(selectAll, &QPushButton::clicked, m_choice, &CTagChoice::SelectAll);
    connect(removeAll, &QPushButton::clicked, m_choice, &CTagChoice::RemoveAll);
    connect(save, &QPushButton::clicked, this, &CCustomizeExportDlgPage::OnSaveTemplate);
    connect(load, &QPushButton::clicked, this, &CCustomizeExportDlgPage::OnLoadTemplate);

    // useTemplate is an integer, so any nonzero value shows as checked, while Apply writes back
    // only 0 or 1.
    m_use->setChecked(exportTemplate.useTemplate != 0);
    m_choice->FillGroups();
    m_choice->SetChosen(TemplateKeysWithFilePath(exportTemplate.keys, registry));
    m_choice->ShowGroup(0);
    m_comment->setText(QString::fromStdString(exportTemplate.comment));
}

void CCustomizeExportDlgPage::Apply()
{
    m_template->useTemplate = m_use->isChecked() ? 1 : 0;
    m_template->keys = m_choice->Chosen();
    m_template->comment = m_comment->text().toStdString();
}

void CCustomizeExportDlgPage::OnSaveTemplate()
{
    QString path;
    if (!m_dialogs.ChooseSaveFile(window(), TemplateFileRequest(true), path)) {
        return;
    }
    // The file gets the comment and tags shown on the page, not the record's, so changes not yet
    // applied are saved too.
    const ExportTemplateText text{m_comment->text().toStdString(), m_choice->Chosen()};
    if (FAILED(SaveExportTemplate(path.toStdString(), text, m_registry))) {
        ShowFileMessage(m_prompts, window(), ResId::IDS_CANNOT_OPEN_FILE, path);
        return;
    }
    // Apply runs only after a successful write, so the record then matches the file just saved,
    // and it also takes the checkbox state.
    Apply();
}

void CCustomizeExportDlgPage::OnLoadTemplate()
{
    QString path;
    if (!m_dialogs.ChooseOpenFile(window(), TemplateFileRequest(false), path)) {
        return;
    }
    ExportTemplateText text;
    // The result is kept so that a bad-format error can be told apart from other failures.
    const HRESULT loaded = LoadExportTemplate(path.toStdString(), m_registry, text);
    if (FAILED(loaded)) {
        ShowFileMessage(m_prompts, window(),
                        loaded == E_IMI_BAD_FORMAT ? ResId::IDS_BAD_FILE_FORMAT : ResId::IDS_CANNOT_OPEN_FILE, path);
        return;
    }
    // The checkbox is left as it is, and the record is untouched until Apply.
    m_comment->setText(QString::fromStdString(text.comment));
    m_choice->SetChosen(text.keys);
    m_choice->ShowGroup(0);
}
