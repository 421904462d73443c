#pragma once
// The tools dialog TdbTool: one modal window with a page control; each tool
// of the navigator and the grid shows exactly one page of it for the dataset
// it works on, runs the page's action on the dataset utilities and closes.
// Every entry point returns whether the user confirmed.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/ToolPages.h"

class QTabWidget;

namespace traxel {

class TDataSet;

class TdbTool : public QDialog {
    Q_OBJECT
public:
    explicit TdbTool(QWidget* parent = nullptr);
    ~TdbTool() override;

    bool Search(TDataSet& dataSet, const std::string& fieldMap, const std::string& field = "");
    bool FieldFilter(TDataSet& dataSet, const std::string& fieldMap, const std::string& field = "");
    // The filter page; filterText receives the built filter text, empty when
    // the user switched filtering off.
    bool Filter(TDataSet& dataSet, const std::string& fieldMap, std::string& filterText);
    bool SetValues(TDataSet& dataSet, const std::string& fieldMap);
    bool ReplaceValues(TDataSet& dataSet, const std::string& fieldMap);
    // Document kinds "l", "recdok", "rep", "csv", "htmltab" and "err".
    bool Document(TDataSet* dataSet, const std::string& kind, const std::string& title,
                  const std::string& fieldMap = "");
    // Assignment of the columns named by the first line of an input to the
    // dataset's fields (the entries of the field map); AssignedMap then
    // renames the input's columns by position.
    bool FieldAssignment(const std::string& firstLine, TDataSet& dataSet, const std::string& fieldMap);
    // Assignment of a loaded table's fields to the target's; AssignedMap
    // then lists the Src->Dst pairs.
    bool TableAssignment(TDataSet& source, TDataSet& target);
    // selected receives the checked field names joined with ",".
    bool FieldSelection(TDataSet& dataSet, const std::string& fieldMap, std::string& selected);
    bool MemoEditor(TDataSet& dataSet, const std::string& field);
    bool ImageEditor(TDataSet& dataSet, const std::string& field);
    bool BlobEditor(TDataSet& dataSet, const std::string& field);
    bool ShowErrorList(const std::vector<std::string>& lines);

    // The field map the assignment page produced.
    std::string AssignedMap;
    std::string BlobField;
    std::string BlobFileName;
    std::vector<std::string> ErrList;

    TSearchPage* Suchen;
    TFieldFilterPage* FeldFiltern;
    TFilterPage* Filtern;
    TSetValuesPage* WerteSetzen;
    TReplaceValuesPage* WerteErsetzen;
    TDocumentPage* Dokument;
    TAssignPage* FelderZuordnen;
    TSelectPage* FelderWaehlen;
    TMemoPage* Memo;
    TImagePage* Bild;
    TBlobPage* Blob;
    QTabWidget* PageControl;

    // Runs the dialog modally and returns its result. Tests replace it to
    // work the page's controls instead of waiting for a user.
    static std::function<int(TdbTool&)> ModalHook;

    // The dialog created at start-up; the navigator and the grid use it.
    static TdbTool& Instance();

private:
    bool RunPage(TToolPage* page);
    void AddPage(TToolPage* page, const char* caption);
};

}  // namespace traxel
