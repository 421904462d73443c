/*
 * Runs all database tools in one modal dialog that holds every tool page as a tab. Each tool
 * method prepares its page and calls RunPage, which shows that tab alone and waits until the
 * page's Finish callback closes the dialog. Results are then read from the page's controls, which
 * keep their contents after closing. AssignedMap, BlobFileName and ErrList carry data beyond a
 * single run.
 */
#include "toolkit/dbTool1.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "datautil/DBMod.h"
#include "platform/TDataSet.h"
#include "util/TApplication.h"
#include "util/Tokens.h"

namespace traxel {

// When set, it is called instead of exec() and its return value counts as the dialog result, so a
// page can be driven without a modal loop.
std::function<int(TdbTool&)> TdbTool::ModalHook;

TdbTool::TdbTool(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(Application().Title));
    PageControl = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);
    // The pages are created without a parent; addTab in AddPage hands them to the tab widget,
    // which belongs to the dialog.
    AddPage(Suchen = new TSearchPage, "Suchen");
    AddPage(FeldFiltern = new TFieldFilterPage, "Feld filtern");
    AddPage(Filtern = new TFilterPage, "Filtern");
    AddPage(WerteSetzen = new TSetValuesPage, "Werte setzen");
    AddPage(WerteErsetzen = new TReplaceValuesPage, "Werte ersetzen");
    AddPage(Dokument = new TDocumentPage, "Dokument");
    AddPage(FelderZuordnen = new TAssignPage, "Felder");
    AddPage(FelderWaehlen = new TSelectPage, "Felder");
    AddPage(Memo = new TMemoPage, "Memo");
    AddPage(Bild = new TImagePage, "Image");
    AddPage(Blob = new TBlobPage, "Blob");
    // The table restore lets the user confirm the field assignment here.
    SetFieldAssignmentHandler([this](TDataSet& loaded, TDataSet& target, std::string& map) {
        // On a refusal map is left as the caller passed it.
        if (!TableAssignment(loaded, target)) return false;
        map = AssignedMap;
        return true;
    });
}

// The registered handler captures this, so it must be withdrawn before the object goes.
TdbTool::~TdbTool() { SetFieldAssignmentHandler(nullptr); }

// The first call builds widgets and therefore needs a running QApplication.
TdbTool& TdbTool::Instance() {
    // Lives until the program ends, like the forms created at start-up.
    static TdbTool* instance = new TdbTool;
    return *instance;
}

void TdbTool::AddPage(TToolPage* page, const char* caption) {
    // done() closes the dialog and ends exec() with this code, which RunPage turns into its return
    // value.
    page->Finish = [this](bool ok) { done(ok ? QDialog::Accepted : QDialog::Rejected); };
    PageControl->addTab(page, QString::fromUtf8(caption));
}

bool TdbTool::RunPage(TToolPage* page) {
    setWindowTitle(QString::fromStdString(Application().Title));
    // Exactly one page is shown: the others are hidden from the tab bar.
    for (int i = 0; i < PageControl->count(); ++i) PageControl->setTabVisible(i, PageControl->widget(i) == page);
    PageControl->setCurrentWidget(page);
    // Clears the outcome of the previous run, so a hook that looks at result() does not find an
    // old Accepted.
    setResult(QDialog::Rejected);
    int result = ModalHook ? ModalHook(*this) : exec();
    return result == QDialog::Accepted;
}

bool TdbTool::Search(TDataSet& dataSet, const std::string& fieldMap, const std::string& field) {
    Suchen->Prepare(dataSet, fieldMap, field);
    return RunPage(Suchen);
}

bool TdbTool::FieldFilter(TDataSet& dataSet, const std::string& fieldMap, const std::string& field) {
    FeldFiltern->Prepare(dataSet, fieldMap, field);
    return RunPage(FeldFiltern);
}

// On cancel filterText stays untouched. A true result with an empty text means that the filter is
// to be removed.
bool TdbTool::Filter(TDataSet& dataSet, const std::string& fieldMap, std::string& filterText) {
    Filtern->Prepare(dataSet, fieldMap);
    if (!RunPage(Filtern)) return false;
    filterText = Filtern->Cleared ? "" : Filtern->FilterStr->toPlainText().toStdString();
    return true;
}

bool TdbTool::SetValues(TDataSet& dataSet, const std::string& fieldMap) {
    WerteSetzen->Prepare(dataSet, fieldMap);
    return RunPage(WerteSetzen);
}

bool TdbTool::ReplaceValues(TDataSet& dataSet, const std::string& fieldMap) {
    WerteErsetzen->Prepare(dataSet, fieldMap);
    return RunPage(WerteErsetzen);
}

// Collects the lines for the given kind and shows them. An unknown kind, or a missing or closed
// dataset for any kind but "err", still opens the page, with no lines.
bool TdbTool::Document(TDataSet* dataSet, const std::string& kind, const std::string& title,
                       const std::string& fieldMap) {
    std::vector<std::string> lines;
    if (kind == "err") {
        lines = ErrList;
    } else if (dataSet && dataSet->Active()) {
        if (kind == "l") {
            RecordsAsText(*dataSet, lines, fieldMap, 90, 0);
        } else if (kind == "recdok") {
            FieldDefinitionDocument(*dataSet, lines);
        } else if (kind == "rep") {
            FieldDefinitionDocument(*dataSet, lines);
            // Adds the field definitions twice, first in the plain form and then in the SQL form.
            for (bool sqlForm : {false, true}) {
                std::vector<std::string> defs;
                FieldDefinitionLines(*dataSet, defs, sqlForm);
                lines.insert(lines.end(), defs.begin(), defs.end());
            }
        } else if (kind == "csv") {
            ExportText(*dataSet, lines, fieldMap, true, 0, ";");
        } else if (kind == "htmltab") {
            lines.push_back("<html><body>");
            ExportHtmlTable(*dataSet, lines, fieldMap, 0);
            lines.push_back("</body></html>");
        }
    }
    Dokument->DataSet = dataSet;
    Dokument->SetLines(lines, title);
    return RunPage(Dokument);
}

// The column names come from the first line of the input, split at the separator detected in that
// same line. The map is positional, so their order must match the data.
bool TdbTool::FieldAssignment(const std::string& firstLine, TDataSet& dataSet, const std::string& fieldMap) {
    std::vector<std::string> targets;
    if (dataSet.Active()) SplitFieldMap(dataSet, targets, fieldMap);
    FelderZuordnen->Prepare(SplitTokens(firstLine, DetectSeparator(firstLine)), targets, true);
    FelderZuordnen->DataSet = &dataSet;
    // Emptied before the run, so a cancelled dialog leaves no map from an earlier one.
    AssignedMap.clear();
    if (!RunPage(FelderZuordnen)) return false;
    AssignedMap = FelderZuordnen->Map();
    return true;
}

bool TdbTool::TableAssignment(TDataSet& source, TDataSet& target) {
    std::vector<std::string> sources, targets;
    AllFieldNames(source, sources);
    AllFieldNames(target, targets);
    // Asks for the plain pair list, in which unassigned source fields do not appear.
    FelderZuordnen->Prepare(sources, targets, false);
    FelderZuordnen->DataSet = &target;
    AssignedMap.clear();
    if (!RunPage(FelderZuordnen)) return false;
    AssignedMap = FelderZuordnen->Map();
    // No pair at all: an empty map would copy every field by name.
    return !AssignedMap.empty();
}

bool TdbTool::FieldSelection(TDataSet& dataSet, const std::string& fieldMap, std::string& selected) {
    FelderWaehlen->Prepare(dataSet, fieldMap);
    if (!RunPage(FelderWaehlen)) return false;
    selected = FelderWaehlen->Selected();
    // No field checked: an empty map would mean every field to the callers.
    return !selected.empty();
}

bool TdbTool::MemoEditor(TDataSet& dataSet, const std::string& field) {
    Memo->Prepare(dataSet, field);
    bool ok = RunPage(Memo);
    // The text reaches the field only here, after the dialog was confirmed.
    if (ok) Memo->Store();
    return ok;
}

bool TdbTool::ImageEditor(TDataSet& dataSet, const std::string& field) {
    Bild->Prepare(dataSet, field);
    return RunPage(Bild);
}

bool TdbTool::BlobEditor(TDataSet& dataSet, const std::string& field) {
    BlobField = field;
    Blob->Prepare(dataSet, field);
    bool ok = RunPage(Blob);
    // Copied after a cancel too, so it reflects the page's file name in either case.
    BlobFileName = Blob->FileName;
    return ok;
}

bool TdbTool::ShowErrorList(const std::vector<std::string>& lines) {
    // Must be set before the call, because the "err" kind reads its lines from ErrList and needs
    // no dataset.
    ErrList = lines;
    return Document(nullptr, "err", "", "");
}

}  // namespace traxel
