// The options dialog's "Customize export" page: the export template (the
// tags the exports write, in order, a comment, and whether the exports use
// it), and the template text file (see ExportTemplateFile.h). The file path
// tag is always exported, first: deselecting it in the tag list leaves it.
//
// The record changes on Apply (the dialog's OK) and at once on a successful
// "Сохранить шаблон". A load replaces the page's list and comment only.
#pragma once

#include <QWidget>

#include "ui/model/SettingsRecords.h"

class CTagChoice;
class IFrameDialogs;
class IFramePrompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

class CCustomizeExportDlgPage : public QWidget {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 244,
        IDC_GROUP = 1082,
        IDC_USE_TEMPLATE = 1083,
        IDC_SELECT_ALL = 1084,
        IDC_REMOVE_ALL = 1085,
        IDC_TAGS = 1086,
        IDC_COMMENT = 1087,
        IDC_EXPORTED = 1088,
        IDC_SAVE = 1089,
        IDC_LOAD = 1090,
    };

    // The record must outlive the page; the page keeps a pointer to it.
    CCustomizeExportDlgPage(const ZEVUza::CTagsRegistryServer& registry, CExportTemplate& exportTemplate,
                            IFramePrompts& prompts, IFrameDialogs& dialogs, QWidget* parent = nullptr);

    // The record takes the page's flag, exported tags and comment.
    void Apply();

    // "Сохранить шаблон": the template file written where the user chooses,
    // then the page applied to the record. A file that cannot be written is
    // reported with its path; the record is not touched then.
    void OnSaveTemplate();
    // "Загрузить шаблон": the page shows the comment and tags of a file the
    // user chooses (every tag once, the file path first) and every tag of
    // the registry. A file that cannot be read, or is not text, is reported
    // with its path; the page stays as it was.
    void OnLoadTemplate();

    QListWidget* TagList() const { return m_tags; }
    QListWidget* ExportedList() const { return m_exported; }

private:
    const ZEVUza::CTagsRegistryServer& m_registry;
    CExportTemplate* m_template;
    IFramePrompts& m_prompts;
    IFrameDialogs& m_dialogs;
    QCheckBox* m_use = nullptr;
    QComboBox* m_groups = nullptr;
    QListWidget* m_tags = nullptr;
    QListWidget* m_exported = nullptr;
    QLineEdit* m_comment = nullptr;
    CTagChoice* m_choice = nullptr;
};
