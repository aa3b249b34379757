/*
 * Base of the single-value tag editors. The constructor looks up the tag's registry node. A
 * subclass then creates its value control and calls Build, which lays out the label, the control,
 * a read-only description and OK/Cancel, and runs the subclass's OnOK on OK. ShowText remembers
 * the text it puts into an edit, so StoreText can tell an untouched edit and store nothing.
 * Otherwise StoreText refuses a tag that may not be set or an unreadable text with a warning,
 * skips a text equal to the held value and writes the rest into the key's n-th entry.
 */
#include "ui/editors/ValueEditorDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "metadata/TagsRegistry.h"
#include "metadata/exchange/ImiExchange.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/DialogButtons.h"
#include "ui/model/EditMetaItems.h"
#include "ui/seams/FramePrompts.h"
#include "ui/model/ValueEditing.h"
#include "ui/widgets/DataExchange.h"

using namespace ZEVUza;

CValueEditorDlg::CValueEditorDlg(TagKey key, CImiMetadata* set, IFramePrompts& prompts, QWidget* parent)
    : QDialog(parent), m_key(key), m_set(set), m_prompts(prompts)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Редактировать тег"));
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    // Without a server or a node for the key, m_node is null and Build keeps the default title and
    // an empty description.
    m_node = server != nullptr ? server->FindNodeByKey(key) : nullptr;
}

void CValueEditorDlg::Build(QWidget* valueControl, unsigned descriptionId, unsigned typeTextId)
{
    auto* label = new QLabel(QStringLiteral("Введите значение тега"), this);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QString::number(descriptionId));
    m_description->setReadOnly(true);
    m_description->setFixedHeight(60);
    const CDialogButtons buttons = MakeOkCancelButtons(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(valueControl, 0, 1);
    grid->addWidget(m_description, 1, 0, 1, 2);
    grid->addLayout(buttons.row, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(480);

    // The title joins the caption, the tag name and the type text the subclass passed.
    if (m_node != nullptr) {
        setWindowTitle(QString::fromStdString(LoadResString(ResId::IDS_EDIT_TAG_CAPTION))
                       + QString::fromUtf8(m_node->GetName()) + QString::fromStdString(LoadResString(typeTextId)));
        m_description->setPlainText(QString::fromStdString(m_node->GetDescription()));
    }

    connect(m_ok, &QPushButton::clicked, this, [this] {
        // A false OnOK, after a refusal, keeps the dialog open.
        if (OnOK()) {
            accept();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CImiVarPtr CValueEditorDlg::CurrentValue() const
{
    if (m_set == nullptr) {
        return nullptr;
    }
    return m_set->GetValue(m_key);
}

void CValueEditorDlg::ShowText(QLineEdit* edit, const std::string& text)
{
    // One remembered text per dialog: a second ShowText replaces the first.
    m_shown = QString::fromStdString(text);
    edit->setText(m_shown);
}

bool CValueEditorDlg::NotSettableRefusal(QWidget* control)
{
    const std::string why = ValueEditing::NotSettableText(m_key);
    // An empty reason means the tag may be set.
    if (why.empty()) {
        return false;
    }
    m_prompts.ShowDialogWarning(this, QString::fromStdString(why));
    RefuseControl(m_prompts, control);
    return true;
}

bool CValueEditorDlg::StoreText(QLineEdit* edit, int n, TextForm form)
{
    const CImiMetadata::POSITION pos = m_set != nullptr ? ValueEditing::FindNthItem(*m_set, m_key, n) : nullptr;
    // Nothing to store closes the dialog: no set, no n-th entry, an entry without a value, or an
    // edit still showing the remembered text.
    if (pos == nullptr || !m_set->GetAt(pos).Value() || edit->text() == m_shown) {
        return true;
    }
    // Checked after the unchanged test, so an untouched edit closes even for a tag that may not be
    // set.
    if (NotSettableRefusal(edit)) {
        return false;
    }
    const CImiVarPtr current = m_set->GetAt(pos).Value();
    CImiVarPtr edited;
    const std::string text = edit->text().toStdString();
    const bool read = form == TextForm::Rational
                          ? ValueEditing::ReadRationalEditorText(m_key, current.Get(), text, edited)
                          : ValueEditing::ReadEditorText(m_key, current.Get(), text, edited);
    if (!read) {
        // As the edit sheet refuses a field: the text and the form the tag
        // takes.
        m_prompts.ShowDialogWarning(this, QString::fromStdString(form == TextForm::Rational
                                                                     ? ValueEditing::RationalRefusalText(m_key, text)
                                                                     : EditMetaText::RefusalText(m_key, text)));
        RefuseControl(m_prompts, edit);
        return false;
    }
    // The value the entry holds already, as the command line judges it:
    // nothing to write.
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(m_key) : nullptr;
    // A text that reads as the value already held returns true without writing, so the dialog
    // closes.
    if (tag != nullptr && HoldsParsedValue(*tag, current, edited, text)) {
        return true;
    }
    if (!ValueEditing::StoreEditedValue(*m_set, m_key, n, *edited)) {
        // The file holds the tag with another type than the tag's.
        m_prompts.ShowDialogWarning(this,
                                    QString::fromStdString(FormatResString(ResId::IDS_IMPORT_SKIP_BAD_VALUE, {text})));
        RefuseControl(m_prompts, edit);
        return false;
    }
    return true;
}
