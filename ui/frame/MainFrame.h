// The main window of the window mode and the owner of nearly everything that
// mode uses: the tag registry, the settings records and the camera list, the
// workers, the panes, the progress dialog, the current image and the edit
// copy. Every part of the window mode reaches it through GetMainFrame().
//
// One class, split into files by concern:
//   MainFrame.cpp          construction, destruction, layout start, wait cursor
//   MainFrameMenus.cpp     the menu bar and the keys built from the menu data
//   MainFrameDocks.cpp     status bar, the three docks, default layout
//   MainFrameSettings.cpp  settings load and save, closing
//   MainFramePane.cpp      the property pane: showing a file, its tabs and
//                          items, the description, the value editors, the
//                          preview's thumbnail, the category states, the Tab cycle
//   MainFrameHelp.cpp      help pages, About, opening the shown file, progress dialog
//   MainFrameFolder.cpp    the folder tree, the file list, the folder reader and
//                          the command worker, F5, Ctrl+A, the settings and the
//                          export template commands (the options dialog)
//   MainFrameWork.cpp      the work over the selected files: the clear, copy and
//                          edit commands, the runs of the command worker, the
//                          rewrite of one image, the progress log
//   MainFrameExchange.cpp  the export and import commands, and the frame's
//                          side of the exchange of one file for many images
//
// How a pane plugs in: the frame makes the three docks and the central widget
// at construction, each holding a placeholder; the constructor then sets each
// pane's widget with SetFoldersPane, SetPropertiesPane or SetFileList (a test
// may set its own after it); the dock keeps its place, caption and toggle.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "ui/model/BackgroundWorkers.h"
#include "ui/model/FileWork.h"
#include "ui/model/FrameSettings.h"
#include "ui/model/OneFileRunner.h"
#include "ui/model/SelectionRunner.h"
#include "platform/SafeReplace.h"

class CFileListView;
class CFoldersTreeDockView;
class CImagePreviewDockView;
class CPropertyListDialog;
class IProperty;
class CProgressDialog;
class IFrameDialogs;
class IFramePrompts;
class QDockWidget;
class QLabel;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // The seams default to the program's message boxes and dialogs; a test
    // hands in its own (they stay the caller's and must outlive the frame).
    explicit CMainFrame(IFramePrompts* prompts = nullptr, IFrameDialogs* dialogs = nullptr);
    ~CMainFrame() override;

    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // --- Seams.
    IFramePrompts& Prompts() const { return *m_prompts; }
    IFrameDialogs& Dialogs() const { return *m_dialogs; }

    // --- The tag registry of the window mode (built by the constructor).
    ZEVUza::CTagsRegistryServer& Registry() const { return *m_registry; }

    // --- Panes and docks.
    enum class Dock { Folders, Properties, Preview };
    QDockWidget* GetDock(Dock dock) const;
    CImagePreviewDockView* PreviewPane() const { return m_preview; }
    CPropertyListDialog* PropertyPane() const { return m_propertyPane; }
    // Puts a pane's widget into its dock (the frame takes it over; the
    // placeholder goes).
    void SetFoldersPane(QWidget* pane);
    void SetPropertiesPane(QWidget* pane);
    // The file list, the frame's central widget.
    void SetFileList(QWidget* list);
    // The dock state right after the first docking: the default layout.
    const QByteArray& DefaultLayoutState() const { return m_defaultLayout; }

    // --- Status bar: pane 0 stretches (reading state), pane 1 at least 200
    // pixels (counts).
    QLabel* StatusPane(int pane) const;
    void SetStatusText(int pane, const QString& text);

    // --- The progress dialog: the open one, or (with `create`) a new one
    // with an empty log, shown and active. Null when none is open and
    // `create` is false.
    CProgressDialog* GetProgressDialog(bool create);

    // --- Folders and files (MainFrameFolder.cpp). The tree and the list,
    // null once a test has put other widgets in their places.
    CFoldersTreeDockView* FoldersPane() const;
    CFileListView* FileList() const;
    CBackgroundFolderReader& FolderReader() const { return *m_folderReader; }
    CBackgroundWork& CommandWorker() const { return *m_commandWorker; }
    // Reads `folder` into the file list: both workers stopped, the current
    // folder set, the rows deleted, the reader started. False when a stop
    // was refused (another one is waiting); nothing changed then.
    bool ReadFolder(const CFolderTreeItem& folder);
    // The folder reader's steps (UI thread): wait cursor and status texts,
    // the rows of each batch of read files (the camera list's part done for
    // each file in order).
    void OnFolderReadStart();
    void OnFolderReadRows(std::vector<CFolderReadRow>& rows);
    void OnFolderReadDone();
    // One file read on the UI thread and its row added: the way a folder
    // was read before the reader threads, kept as the reference their rows
    // are compared with.
    void OnFolderReadFile(const std::string& folder, LPCITEMIDLIST item);
    // What the folder reader reads each file for: the registry, the column
    // keys and the camera list as they are now.
    CFolderReadSpec FolderReadSpec() const;
    // Ctrl+A: every row selected and the focus on the list (nothing on an
    // empty list). F5: the columns rebuilt and the selected folder read
    // again.
    void OnSelectAllFiles();
    void OnRefreshFolder();

    // --- The work over the selected files (MainFrameWork.cpp). A run of the
    // command worker: Start, one Item per selected row, Done. The one-file
    // exports and imports call Start and Done themselves (UI thread).
    // The progress dialog made or reused and shown with `count` steps, the
    // current image released, the wait cursor, the run's state emptied
    // (failures, the tags no import could edit, the counter).
    void OnWorkStart(int count, int code);
    // One file's step: the row's path in the log, the code's work on the
    // file, the row's values read again from the file as it is now on disk
    // and the row deselected unless it is the current one, then " ... Успех "
    // or " ... Неудача " and the reason. A file that cannot be opened is
    // logged as failed and the run goes on (it ends as failed); any other
    // failure ends the run. Virtual for tests that act during a step.
    virtual HRESULT OnWorkItem(int row, int code);
    // The end: the current file shown again, the cursor back, and the
    // result's text in the log: the code's success text, the failure text
    // of the result (or of the first file that could not be opened), or the
    // text of a stopped run.
    void OnWorkDone(HRESULT result, int code);
    // A run of the command worker or a one-file exchange is going. The
    // commands that would start another run or exchange are disabled
    // meanwhile; the edit commands stay, and the run their OK asks for waits
    // for this one to end.
    bool IsRunGoing() const;
    // The runs asked for while another one was going, each with its inputs
    // as they were when it was asked for; the first starts when the run
    // going has ended.
    std::size_t QueuedRunCount() const { return m_queuedRuns.size(); }
    // Faults injected into each rewrite's steps (tests only); an empty hook
    // injects none.
    void SetRewriteFaultHook(std::function<HRESULT(SafeReplace::Step)> hook) { m_rewriteFaultHook = std::move(hook); }

    // --- One exchange file for many images (MainFrameExchange.cpp). With
    // option [5] the export and import commands run these on the UI thread
    // after their file dialog: each is a run of OneFileRunner::CRunner
    // (ui/model/OneFileRunner.h, which says what each does and answers)
    // over the selected files, m_exportPath or m_importPath, the export
    // template and the options as they are now, with the frame as its sink:
    // the run is reported as a run of the command worker is (OnWorkStart, a
    // line per image, OnWorkDone with its result: the first failure, else
    // success), an import's rewrite is the selection runner's
    // (SelectionRunner::CRunner::Rewrite) and its row shows the
    // file as written.
    HRESULT ExportXmlToOneFile();
    HRESULT ExportCsvToOneFile();
    HRESULT ExportExcelToOneFile();
    HRESULT ImportXmlFromOneFile();
    HRESULT ImportCsvFromOneFile();
    HRESULT ImportExcelFromOneFile();

    // --- Wait cursor: shown once however often asked, restored once.
    void ShowWaitCursor();
    void RestoreCursor();
    bool IsWaitCursorShown() const { return m_waitCursor; }

    // --- State the other parts of the window mode share.
    // The settings records and the camera list, loaded by the constructor
    // and saved when the window closes. `startFolder` is the current
    // folder: every folder read puts its path there.
    CFrameSettings& Settings() { return m_settings; }
    const CFrameSettings& Settings() const { return m_settings; }
    // The column keys that the options dialog edits (filled from the
    // columns before it opens).
    std::vector<ZEVUza::TagKey>& WorkingKeys() { return m_workingKeys; }
    // The image of the focused file (set by the property pane) and the edit
    // copy that the edit commands fill and work code 1 applies. The pointers
    // are the frame's; what they point to may be changed through them.
    const ZEVUza::CImiPtr<ZEVUza::CImiImage>& CurrentImage() const { return m_currentImage; }
    void SetCurrentImage(ZEVUza::CImiPtr<ZEVUza::CImiImage> image) { m_currentImage = std::move(image); }
    const ZEVUza::CImiPtr<ZEVUza::CImiMetadata>& EditCopy() const { return m_editCopy; }
    // The exchange paths of the one-file export and import.
    const std::string& ExportPath() const { return m_exportPath; }
    void SetExportPath(std::string path) { m_exportPath = std::move(path); }
    const std::string& ImportPath() const { return m_importPath; }
    void SetImportPath(std::string path) { m_importPath = std::move(path); }
    // The tags that an import could not edit.
    const std::vector<std::string>& UneditableTags() const { return m_uneditableTags; }
    void SetUneditableTags(std::vector<std::string> tags) { m_uneditableTags = std::move(tags); }
    // The edit sheet's start tab (0..3); the sheet writes its last tab back.
    int EditSheetTab() const { return m_editSheetTab; }
    void SetEditSheetTab(int tab) { m_editSheetTab = tab; }

public slots:
    // --- Commands of the menu and the keys (each virtual, so that a test
    // can see which one a menu item reaches).
    virtual void OnDefaultLayout();
    virtual void OnEditMetadata();
    virtual void OnDeleteExif();
    virtual void OnDeleteIptc();
    virtual void OnDeleteXmp();
    virtual void OnDeleteAllMetadata();
    virtual void OnCopyExifToXmp();
    virtual void OnCopyXmpToExif();
    virtual void OnCopyIptcToXmp();
    virtual void OnCopyXmpToIptc();
    virtual void OnImportXml();
    virtual void OnExportXml();
    virtual void OnImportExcel();
    virtual void OnExportExcel();
    virtual void OnImportCsv();
    virtual void OnExportCsv();
    virtual void OnCreateExportTemplate();
    virtual void OnSettings();
    virtual void OnAbout();
    // Opens help page `topic` beside the executable; a missing page is
    // reported through the prompts.
    virtual void ShowHelpTopic(unsigned topic);

    // Opens the file that the property pane shows with the desktop's
    // program; nothing when no file is shown. The preview's double-click
    // queues it.
    virtual void OnOpenFocusedFile();
    // The progress dialog was closed by the user: a run still going stops
    // here, while the dialog exists.
    virtual void OnProgressClosed();

    // --- The property pane (MainFramePane.cpp).
    // Shows the file at `path` in the property pane and its thumbnail in
    // the preview: the file's image becomes the current image (empty when
    // the file does not open; then no tabs, an empty list and no picture).
    // The file is closed again; its metadata and thumbnail stay. True.
    virtual bool ShowFileProperties(const std::string& path);
    // No file shown: the pane and the preview emptied, no current image,
    // the edit button disabled (until a file is shown again).
    void ClearFileProperties();
    // The focused row of the file list became `path`: the preview is
    // cleared and the file shown.
    virtual void OnFileListItemChanged(const std::string& path);
    // The pane's selected tab changed: the list is filled with that tab's
    // items. Only the user's own choice is remembered as the start tab.
    virtual void OnPropertyTabChange();
    // The description of the list's selected item.
    virtual void OnPropertySelChange();
    // The value editor of the double-clicked tag, over a copy of the current
    // set; its OK starts the edit run over the selected files.
    virtual void OnPropertyDblClk();
    // The toggle between the family tabs and the column tags.
    virtual void OnToggleSelectedTags();
    // A double-click on a row of the file list: the edit sheet, as the edit
    // command.
    virtual void OnFileListDblClk();
    // A category of the list was collapsed or expanded: its state is kept.
    virtual void OnCategoryExpand(IProperty* category);
    // Starts run `workCode` over the selected files (see FileWork::WorkCode;
    // 1 writes the edit copy). The run takes its own copy of what it uses
    // (the rows, the marked entries of the edit copy, the import path, the
    // options and the template) now; while another run is going it waits
    // with that copy until that one has ended.
    virtual void StartWork(int workCode);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab move round folder tree, file list and the property
    // pane (MainFramePane.cpp).
    bool focusNextPrevChild(bool next) override;

    // Stops the folder reader and the command worker, each waiting for its
    // thread while the events go on; a worker not running is left as it is.
    virtual void StopWorkers();
    // Builds the file list's columns from the column list.
    virtual void RebuildColumns();

private:
    // The state behind the accessors above, and the rest of the frame's.
    CFrameSettings m_settings;
    std::vector<ZEVUza::TagKey> m_workingKeys;
    ZEVUza::CImiPtr<ZEVUza::CImiImage> m_currentImage;
    ZEVUza::CImiPtr<ZEVUza::CImiMetadata> m_editCopy;
    std::string m_exportPath;
    std::string m_importPath;
    std::vector<std::string> m_uneditableTags;
    int m_editSheetTab = 0;
    std::function<HRESULT(SafeReplace::Step)> m_rewriteFaultHook;
    // Files processed by the run (the one-file exchanges number their rows).
    int m_runCounter = 0;
    // Set while the property pane may remember the user's tab.
    bool m_rememberPropertyTab = true;

    void BuildFolders();
    // The options dialog on `page` over the working key list filled from the
    // columns; after OK the columns are rebuilt from it and the folder read
    // again.
    void RunOptionsDialog(int page);
    void BuildWork();
    // Fills the edit copy from the current image's set, every mark cleared:
    // only what an editor changes is written. False without a set.
    bool FillEditCopy();
    void AskAndStartWork(unsigned question, int workCode);
    // The one-file exchange's pieces (MainFrameExchange.cpp): the run's sink
    // and one run over the frame's inputs as they are now.
    struct ExchangeSink;
    HRESULT RunOneFile(HRESULT (OneFileRunner::CRunner::*run)());
    bool ChooseExchangeFile(bool save, const char* suffix, const char* defaultName, const char* filterText,
                            const char* filterPattern, bool askBeforeOverwrite);
    void NoteRunFailure(HRESULT hr, const std::string& message);
    std::vector<std::string> SelectedPaths() const;
    // The selection runner's sink (MainFrameWork.cpp) and its two halves of a
    // file's step: the start (the progress, the path in the log; the path,
    // or empty when the row shows no file) and the end (the log line's end,
    // the run's counts and failures).
    struct RunSink;
    void BuildRunner();
    std::string BeginRunFile(int row, int code);
    void EndRunFile(int code, const FileWork::StepOutcome& outcome);
    void FirstIdleFill();
    void OnFolderSelChanged(const CFolderTreeItem* folder, bool byUser);
    void BuildStatusBar();
    void BuildDocks();
    void BuildMenus();
    void DockAtStartPlaces();
    void InitLayout();
    void BuildPropertyPane();
    // The preview of the current image: its thumbnail, or one built from the
    // picture when the options ask for it.
    void ShowCurrentPreview();
    QWidget* Placeholder();
    void LoadSettings();
    // Saves the settings, the camera list and the tag titles; every file
    // that did not read at load or did not write now.
    std::vector<SettingsFailure> SaveSettings();
    void RestoreLayout();
    bool FitPreview() const;

    IFramePrompts* m_prompts = nullptr;
    IFrameDialogs* m_dialogs = nullptr;
    std::unique_ptr<IFramePrompts> m_ownPrompts;
    std::unique_ptr<IFrameDialogs> m_ownDialogs;

    ZEVUza::CTagsRegistryServer* m_registry = nullptr;

    QDockWidget* m_foldersDock = nullptr;
    QDockWidget* m_propertiesDock = nullptr;
    QDockWidget* m_previewDock = nullptr;
    CImagePreviewDockView* m_preview = nullptr;
    CPropertyListDialog* m_propertyPane = nullptr;
    QByteArray m_defaultLayout;
    // What the settings load found unreadable (reported at close, and kept
    // from being overwritten by the save).
    SettingsLoadState m_settingsLoad;

    QLabel* m_statusPanes[2] = {};
    QPointer<CFoldersTreeDockView> m_foldersPane;
    QPointer<CFileListView> m_fileList;
    std::unique_ptr<CBackgroundFolderReader> m_folderReader;
    std::unique_ptr<CBackgroundWork> m_commandWorker;
    std::unique_ptr<IFolderReadSink> m_folderSink;
    std::unique_ptr<IWorkSink> m_workSink;
    // The file work of the runs and of the files the window shows.
    std::unique_ptr<SelectionRunner::ISink> m_runSink;
    std::unique_ptr<SelectionRunner::CRunner> m_runner;
    // The number of files the run going started with.
    int m_runFiles = 0;
    // The inputs of the run going (or of the last one).
    FileWork::RunInputs m_run;
    std::deque<FileWork::RunInputs> m_queuedRuns;
    // A one-file export or import is going (between its start and its end).
    bool m_oneFileRunGoing = false;
    // The value a value editor changed, when it is one value of a repeated
    // tag: the next StartWork takes it.
    std::optional<ValueEditing::EditedValue> m_editedValue;
    FileWork::RunInputs TakeRunInputs(int workCode);
    void BeginRun(FileWork::RunInputs inputs);
    void StartQueuedRun();
    // Runs a one-file export or import (a run of its own on the UI thread);
    // the commands are disabled meanwhile and a run asked for meanwhile
    // starts after it.
    void RunOneFileExchange(const std::function<HRESULT()>& exchange);
    // The commands that start a run or a one-file exchange, enabled when no
    // run is going.
    void EnableRunCommands(bool enable);
    // The run's last failure (the one that ended it, when one did).
    struct WorkFailure {
        HRESULT hr = S_OK;
        std::string message;
    };
    // A one-file exchange's first failure.
    WorkFailure m_firstFailure;
    WorkFailure m_lastFailure;
    // The run's files by what became of them, for its end line.
    FileWork::RunCount m_runCount;
    // The progress dialog was closed during a step: it goes once the run's
    // end is in its log.
    bool m_deleteProgressAfterRun = false;
    // Set once the program's first selection in the tree (the start folder)
    // has been read.
    bool m_startFolderRead = false;
    QPointer<CProgressDialog> m_progress;
    bool m_waitCursor = false;
};

// The main frame, or null before its construction and after its destruction.
CMainFrame* GetMainFrame();

// Where the window first shows on a screen whose free area is `available`:
// two thirds of its width and height, centred in it.
QRect FirstWindowGeometry(const QRect& available);
