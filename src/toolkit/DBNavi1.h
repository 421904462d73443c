#pragma once
// The navigator frame TDBNavi: a tool bar that moves through, edits,
// filters, searches, exports, imports and backs up whatever dataset its data
// source points at. Every button is a thin call into the dataset utilities
// or the tools dialog; the frame itself keeps only a few texts.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/TDataSet.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace traxel {

class TdbTool;

class TDBNavi : public QWidget, public TDataSetObserver {
    Q_OBJECT
public:
    explicit TDBNavi(QWidget* parent = nullptr);
    ~TDBNavi() override;

    // The data source: the dataset the buttons work on.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dbx_; }

    std::string SavedBookmark;
    // Field map offered to the tools; empty means all fields.
    std::string FieldList;
    // Field map for import, paste, set and replace; FieldList when empty.
    std::string EditFieldList;
    // A condition that stays in force when the user's filter changes.
    std::string BaseFilter;

    // Runs before the "Neuer Datensatz" action (the grid frame moves the
    // focus off its editor here).
    std::function<void()> BeforeNewRecord;

    QToolBar* ToolBar1;
    QToolButton* lRec;
    QAction *btFirst, *btPrior, *btNext, *btLast, *btSearch, *btFilter, *btFilterOff, *btRefresh, *btNew,
        *btDelete, *btTools, *btCancel, *btPost, *btClose;
    QMenu* mnTool;
    QAction *mnDuplicate, *mnSetBookmark, *mnGotoBookmark, *mnExport, *mnExportExcel, *mnImport, *mnCopy, *mnPaste,
        *mnBackup, *mnRestore, *mnPrint, *mnSetValues, *mnReplaceValues, *mnDeleteAll, *mnReorganize;

    // " " + record number + "/" + record count.
    std::string RecordLabelText();
    void UpdateRecordLabel();

    // The actions, public so that the grid frame can share them.
    void GotoRecordClick();
    void SetBookmarkClick();
    void GotoBookmarkClick();
    void FilterClick();
    void FilterOffClick();
    void NewClick();
    void ExportClick();
    void ExportExcelClick();
    void ImportClick();
    void CopyClick();
    void PasteClick();
    void BackupClick();
    void RestoreClick();
    void DeleteAllClick();
    // The field map for editing tools.
    std::string EditMap() const { return EditFieldList.empty() ? FieldList : EditFieldList; }

    void DataSetEvent(TDataSet& dataSet, TDataEvent event) override;

    // Export and backup file filters of the save dialogs.
    static const char* const kExportFilter;
    static const char* const kBackupFilter;

private:
    QAction* AddButton(const char* hint, const QString& icon);
    QAction* AddMenuEntry(const char* caption, bool visible);
    void ConnectActions();
    void ImportTextLines(const std::vector<std::string>& lines);
    void ShowNewLogLines(int from);
    TdbTool& Tool();

    TDataSet* dbx_ = nullptr;
};

}  // namespace traxel
