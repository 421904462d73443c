/*
 * Builds a tool bar and a tools menu that act on one dataset, and shows the record position as
 * number/count. ConnectActions routes plain commands straight to DataSetCommand and the rest to
 * click methods or TdbTool dialogs. The handlers read dbx_ when they fire, so SetDataSet can
 * switch datasets without reconnecting. The navigator observes the dataset to keep the label
 * current. File import and paste both end in ImportTextLines, which reports the count and then the
 * logged errors.
 */
#include "toolkit/DBNavi1.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "datautil/DBMod.h"
#include "platform/CodePage.h"
#include "platform/UiServices.h"
#include "toolkit/dbTool1.h"
#include "util/TApplication.h"
#include "util/Messages.h"
#include "util/TextLists.h"
#include "util/ValueText.h"

namespace traxel {

const char* const TDBNavi::kExportFilter = "Textdatei (txt)|*.txt|Datei (csv)|*.csv|HTML (htm)|*.htm|XML (xml)|*.xml";
const char* const TDBNavi::kBackupFilter = "Tab. Backup (cds,tab)|*.cds;*.tab";

namespace {

// The clipboard's text as lines, without the carriage returns of CR LF ends.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Only a last line without a line end is left here, so "a\n\nb\n" gives a, an empty line and
    // b, with no extra line at the end.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool HasExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // The dot must come after the last separator: "data.old/list" has no extension,
    // "data/list.txt" has one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Returns the dialog's answer and passes path on to be filled; the callers give up on false.
// ApplyDialogDefaults runs after filter and extension are set, so it sees both.
bool AskFile(bool save, const char* filter, const char* ext, std::string& path) {
    FileDialogRequest request;
    request.Filter = filter;
    request.DefaultExt = ext;
    ApplyDialogDefaults(request);
    return save ? Ui().SaveDialog(request, path) : Ui().OpenDialog(request, path);
}

}  // namespace

TDBNavi::TDBNavi(QWidget* parent) : QWidget(parent) {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    lRec = new QToolButton(ToolBar1);
    lRec->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addWidget(lRec);
    btFirst = AddButton("Erster Datensatz", QStringLiteral("go-first"));
    btPrior = AddButton("Vorheriger Datensatz", QStringLiteral("go-previous"));
    btNext = AddButton("Nächster Datensatz", QStringLiteral("go-next"));
    btLast = AddButton("Letzter Datensatz", QStringLiteral("go-last"));
    btSearch = AddButton("Suchen", QStringLiteral("edit-find"));
    btFilter = AddButton("Filtern...", QStringLiteral("view-filter"));
    btFilterOff = AddButton("Filter aufheben", QStringLiteral("edit-clear"));
    btRefresh = AddButton("Aktualisieren", QStringLiteral("view-refresh"));
    btNew = AddButton("Neuer Datensatz", QStringLiteral("list-add"));
    btDelete = AddButton("Datensatz löschen", QStringLiteral("list-remove"));
    mnTool = new QMenu(this);
    btTools = AddButton("Tools", QStringLiteral("preferences-system"));
    btTools->setMenu(mnTool);
    // The popup mode belongs to the button the tool bar made for the action. InstantPopup opens
    // the menu on a plain click, so btTools needs no handler of its own.
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(btTools)))
        b->setPopupMode(QToolButton::InstantPopup);
    btCancel = AddButton("Rückgängig", QStringLiteral("edit-undo"));
    btPost = AddButton("Speichern", QStringLiteral("document-save"));
    btClose = AddButton("Schliessen", QStringLiteral("window-close"));
    // Hidden until an owner that can be closed shows it, as TDBForm does in its constructor.
    btClose->setVisible(false);

    mnDuplicate = AddMenuEntry("Datensatz duplizieren", true);
    mnSetBookmark = AddMenuEntry("Set Bookmark", true);
    mnGotoBookmark = AddMenuEntry("Goto Bookmark", true);
    mnExport = AddMenuEntry("Export...", true);
    mnExportExcel = AddMenuEntry("Export Excel", true);
    mnImport = AddMenuEntry("Import", true);
    mnCopy = AddMenuEntry("Kopieren", true);
    mnPaste = AddMenuEntry("Einfügen", true);
    mnBackup = AddMenuEntry("Tab. Backup", true);
    mnRestore = AddMenuEntry("Tab. Restore", true);
    mnPrint = AddMenuEntry("Drucken", true);
    // This and the following entries start hidden; TDBForm shows the first two.
    mnSetValues = AddMenuEntry("Werte setzen", false);
    mnReplaceValues = AddMenuEntry("Werte ersetzen", false);
    mnDeleteAll = AddMenuEntry("Alle Datensätze löschen", false);
    mnReorganize = AddMenuEntry("Reorganisieren", false);
    ConnectActions();
    UpdateRecordLabel();
}

TDBNavi::~TDBNavi() {
    // The dataset would otherwise keep a pointer to a destroyed observer. Inside a TDBFrame the
    // frame's destructor has already set dbx_ to null, so this matters for a navigator used on its
    // own.
    if (dbx_) dbx_->RemoveObserver(this);
}

QAction* TDBNavi::AddButton(const char* hint, const QString& icon) {
    QString text = QString::fromUtf8(hint);
    QAction* a = ToolBar1->addAction(QIcon::fromTheme(icon), text);
    a->setToolTip(text);
    return a;
}

QAction* TDBNavi::AddMenuEntry(const char* caption, bool visible) {
    QAction* a = mnTool->addAction(QString::fromUtf8(caption));
    a->setVisible(visible);
    return a;
}

TdbTool& TDBNavi::Tool() { return TdbTool::Instance(); }

void TDBNavi::SetDataSet(TDataSet* dataSet) {
    // Setting the same dataset again changes nothing, so the navigator stays registered once.
    if (dbx_ == dataSet) return;
    if (dbx_) dbx_->RemoveObserver(this);
    dbx_ = dataSet;
    if (dbx_) dbx_->AddObserver(this);
    UpdateRecordLabel();
}

void TDBNavi::DataSetEvent(TDataSet&, TDataEvent event) {
    // Typing into a field moves no record; counting on every key would walk
    // the whole table of an engine that cannot tell its position.
    if (event != TDataEvent::deFieldChange) UpdateRecordLabel();
}

std::string TDBNavi::RecordLabelText() {
    int count = 0, number = 0;
    if (dbx_ && dbx_->Active()) {
        count = dbx_->RecordCount();
        // A negative RecNo counts as 0: record 3 of 10 gives " 3/10", RecNo -1 gives " 0/10", and
        // an empty dataset gives " 0/0".
        number = count > 0 ? std::max(dbx_->RecNo(), 0) : 0;
    }
    return " " + std::to_string(number) + "/" + std::to_string(count);
}

void TDBNavi::UpdateRecordLabel() { lRec->setText(QString::fromStdString(RecordLabelText())); }

void TDBNavi::ConnectActions() {
    auto on = [this](QAction* a, std::function<void()> f) { connect(a, &QAction::triggered, this, [f] { f(); }); };
    // word is kept as a bare pointer, which works because the calls below pass string literals.
    // show goes on as DataSetCommand's third argument: true for del and post, false for the moves,
    // cancel and refreshx.
    auto command = [this](QAction* a, const char* word, bool show) {
        connect(a, &QAction::triggered, this, [this, word, show] { DataSetCommand(dbx_, word, show); });
    };
    connect(lRec, &QToolButton::clicked, this, [this] { GotoRecordClick(); });
    command(btFirst, "first", false);
    command(btPrior, "prior", false);
    command(btNext, "next", false);
    command(btLast, "last", false);
    command(btDelete, "del", true);
    command(btCancel, "cancel", false);
    command(btPost, "post", true);
    command(btRefresh, "refreshx", false);
    on(btNew, [this] { NewClick(); });
    on(btSearch, [this] {
        if (dbx_ && dbx_->Active()) Tool().Search(*dbx_, FieldList);
    });
    on(btFilter, [this] { FilterClick(); });
    on(btFilterOff, [this] { FilterOffClick(); });
    on(mnDuplicate, [this] {
        if (dbx_ && dbx_->Active()) DuplicateRecord(*dbx_);
    });
    on(mnSetBookmark, [this] { SetBookmarkClick(); });
    on(mnGotoBookmark, [this] { GotoBookmarkClick(); });
    on(mnExport, [this] { ExportClick(); });
    on(mnExportExcel, [this] { ExportExcelClick(); });
    on(mnImport, [this] { ImportClick(); });
    on(mnCopy, [this] { CopyClick(); });
    on(mnPaste, [this] { PasteClick(); });
    on(mnBackup, [this] { BackupClick(); });
    on(mnRestore, [this] { RestoreClick(); });
    on(mnPrint, [this] {
        if (dbx_ && dbx_->Active())
            Tool().Document(dbx_, "l", LangText(ltPrintRecords, "Datensätze drucken"), FieldList);
    });
    on(mnSetValues, [this] {
        if (dbx_ && dbx_->Active()) Tool().SetValues(*dbx_, EditMap());
    });
    on(mnReplaceValues, [this] {
        if (dbx_ && dbx_->Active()) Tool().ReplaceValues(*dbx_, EditMap());
    });
    on(mnDeleteAll, [this] { DeleteAllClick(); });
}

void TDBNavi::GotoRecordClick() {
    if (!dbx_) return;
    std::string answer;
    if (!Ui().InputQuery(Application().Title, "Go to Record No:", answer)) return;
    try {
        if (SameText(answer, "S")) {
            SetBookmarkClick();
        } else if (SameText(answer, "P")) {
            GotoBookmarkClick();
        } else {
            // Numbers past the end go to the last record: 500 in a dataset of 120 becomes 120,
            // reached by First() and MoveBy(119). An empty dataset gives at most 0 and stops on
            // the next line.
            int number = std::min(LeadingInt(answer), dbx_->RecordCount());
            if (number < 1) return;
            dbx_->First();
            dbx_->MoveBy(number - 1);
        }
    } catch (const Exception&) {
        // A position that cannot be reached leaves the cursor where it is.
    }
}

void TDBNavi::SetBookmarkClick() {
    // The popup of TDBFrame calls the same two bookmark methods, so grid and tools menu share one
    // SavedBookmark.
    if (dbx_ && dbx_->Active()) SavedBookmark = dbx_->GetBookmark();
}

void TDBNavi::GotoBookmarkClick() {
    if (!dbx_ || !dbx_->Active() || SavedBookmark.empty()) return;
    try {
        dbx_->GotoBookmark(SavedBookmark);
    } catch (const Exception&) {
        // The remembered record is gone.
    }
}

void TDBNavi::FilterClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string text;
    if (!Tool().Filter(*dbx_, FieldList, text)) return;
    try {
        dbx_->SetFilter(text);
        // An empty filter text switches filtering off instead of applying an empty condition.
        dbx_->SetFiltered(!text.empty());
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
    // Runs after a rejected filter too, so BaseFilter is handed on in either case.
    AddFilter(*dbx_, BaseFilter);
}

void TDBNavi::FilterOffClick() {
    if (!dbx_ || !dbx_->Active()) return;
    // Switches filtering off without clearing the filter text, whereas the popup of TDBFrame sets
    // an empty text.
    dbx_->SetFiltered(false);
    AddFilter(*dbx_, BaseFilter);
}

void TDBNavi::NewClick() {
    // The hook has to run first, so that an open cell editor can be left before the new record
    // starts.
    if (BeforeNewRecord) BeforeNewRecord();
    DataSetCommand(dbx_, "new", true);
}

void TDBNavi::ExportClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string map, path;
    // map receives the chosen fields; on false the export ends before a file is asked for.
    if (!Tool().FieldSelection(*dbx_, FieldList, map)) return;
    if (!AskFile(true, kExportFilter, "txt", path)) return;
    // A name typed without extension takes the default one, so the format
    // the name implies is the text format the dialog proposed.
    if (!HasExtension(path)) path += ".txt";
    try {
        int n = ExportToFile(*dbx_, path, map);
        ShowMsg(Variant(std::to_string(n) + " exportiert -> " + path), "");
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
}

void TDBNavi::ExportExcelClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string map;
    if (!Tool().FieldSelection(*dbx_, FieldList, map)) return;
    try {
        ExportToSpreadsheet(*dbx_, map);
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
}

void TDBNavi::ImportTextLines(const std::vector<std::string>& lines) {
    // The first line goes to the assignment dialog, whose result is read from AssignedMap below.
    // Returning before the log is cleared keeps the old entries when the dialog answers false.
    // Without lines the dialog is skipped and the message reports 0.
    if (!lines.empty() && !Tool().FieldAssignment(lines.front(), *dbx_, EditMap())) return;
    DBLog().Clear();
    int n = lines.empty() ? 0 : ImportLines(lines, *dbx_, Tool().AssignedMap, true);
    ShowMsg(Variant("Import: " + std::to_string(n)), "");
    // Starts at 0 because the log was cleared above, so the list shows this import's entries only.
    ShowNewLogLines(0);
}

// from is the log's line count before the operation: with 5 lines before and 8 after, indexes 5 to
// 7 are shown. Without new lines no list opens.
void TDBNavi::ShowNewLogLines(int from) {
    TStrings& log = DBLog();
    if (log.Count() <= from) return;
    std::vector<std::string> lines;
    for (int i = from; i < log.Count(); ++i) lines.push_back(log.Get(i));
    Tool().ShowErrorList(lines);
}

void TDBNavi::ImportClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string path;
    if (!AskFile(false, "Textdatei (txt)|*.txt|Datei (csv)|*.csv", "txt", path)) return;
    try {
        // Reading and importing share one try, so an Exception from either ends in the error
        // message.
        ImportTextLines(LoadLinesFromFile(path));
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
}

void TDBNavi::CopyClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string map;
    if (!Tool().FieldSelection(*dbx_, FieldList, map)) return;
    int n = CopyToClipboard(*dbx_, map, 0);
    ShowMsg(Variant("Copy: " + std::to_string(n)), "");
}

void TDBNavi::PasteClick() {
    if (!dbx_ || !dbx_->Active()) return;
    ImportTextLines(TextLines(Ui().ClipboardText()));
}

void TDBNavi::BackupClick() {
    if (!dbx_ || !dbx_->Active()) return;
    // Filtering goes off first, so that the backup also takes the records a filter hides.
    dbx_->SetFiltered(false);
    std::string path;
    if (!AskFile(true, kBackupFilter, "cds", path)) return;
    BackupTable(*dbx_, nullptr, path, true);
}

void TDBNavi::RestoreClick() {
    if (!dbx_ || !dbx_->Active()) return;
    std::string path;
    if (!AskFile(false, kBackupFilter, "cds", path)) return;
    // Only the lines this restore adds are its errors; the log keeps the rest.
    int from = DBLog().Count();
    Tool();  // the dialog installs its assignment page for the restore
    int n = RestoreTable(path, *dbx_);
    // A negative result ends without a message; 0 is still reported as a count.
    if (n < 0) return;
    ShowMsg(Variant(std::to_string(n) + " erstellt"), "i");
    ShowNewLogLines(from);
}

void TDBNavi::DeleteAllClick() {
    if (!dbx_ || !dbx_->Active()) return;
    // Nothing is deleted unless AskYes returns true. The menu entry for this starts hidden, so an
    // owner has to show it first.
    if (AskYes("!!! " + LangText(ltDeleteAllFiltered, "Alle (gefilterte) Datensätze löschen") + "? !!!"))
        DeleteAllRecords(dbx_, true);
}

}  // namespace traxel
