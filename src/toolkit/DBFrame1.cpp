/*
 * Couples a table view to a dataset through a table model, with a navigator above and a memo panel
 * beside it. The navigator holds the dataset pointer that DataSet() returns. Row changes run both
 * ways: a newly selected row goes to Model->MoveToRow, and the model's CurrentRowChanged comes
 * back through FollowModelRow, with followingModel_ breaking the loop. Column widths are kept by
 * field name in widths_ and put back after a model reset, while SaveLayout and LoadLayout store
 * fields and widths as two lists in column order.
 */
#include "toolkit/DBFrame1.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "datautil/DBMod.h"
#include "platform/CodePage.h"
#include "platform/UiServices.h"
#include "toolkit/TDataSetTableModel.h"
#include "toolkit/dbTool1.h"
#include "util/Registry.h"
#include "util/Tokens.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

const char* const kGridKey = "#t\\Grid";
constexpr int kMinColumnWidth = 20;
constexpr int kDefaultColumnChars = 20;
constexpr int kCellPadding = 8;

QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TDBFrame::TDBFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DBFrame"));
    DBNavi = new TDBNavi(this);
    Model = new TDataSetTableModel(this);
    Splitter = new QSplitter(this);
    DBGrid = new QTableView(Splitter);
    // setModel creates the selection model, so the currentRowChanged connection further down must
    // come after it.
    DBGrid->setModel(Model);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    DBGrid->setTabKeyNavigation(true);
    DBGrid->setShowGrid(true);
    DBGrid->horizontalHeader()->setSectionsMovable(false);
    DBGrid->horizontalHeader()->setSectionsClickable(true);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    MemoPanel = new QWidget(Splitter);
    auto* memoLayout = new QVBoxLayout(MemoPanel);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    btMemoClose = new QPushButton(Q("Memo schliessen"), MemoPanel);
    btMemoWide = new QPushButton(Q("<"), MemoPanel);
    MemoEdit = new QPlainTextEdit(MemoPanel);
    MemoEdit->setReadOnly(true);
    memoLayout->addWidget(btMemoClose);
    memoLayout->addWidget(btMemoWide);
    memoLayout->addWidget(MemoEdit);
    MemoPanel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBNavi);
    layout->addWidget(Splitter, 1);
    BuildPopup();

    connect(btMemoClose, &QPushButton::clicked, this, [this] { CloseMemoPanel(); });
    // "<" widens the panel to half the frame.
    connect(btMemoWide, &QPushButton::clicked, this, [this] { Splitter->setSizes({width() / 2, width() / 2}); });
    connect(Model, &TDataSetTableModel::CurrentRowChanged, this, [this](int row) { FollowModelRow(row); });
    connect(Model, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!followingModel_ && current.isValid()) Model->MoveToRow(current.row());
            });
    connect(DBGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { RememberWidth(column, width); });
    connect(DBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { TitleClick(c); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { CellDoubleClick(i.column()); });
    connect(DBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (PreparePopup()) mPop->popup(DBGrid->viewport()->mapToGlobal(pos));
    });
    DBNavi->BeforeNewRecord = [this] { BeforeNewRecord(); };
}

TDBFrame::~TDBFrame() {
    // DataSet() reads the navigator, so the frame must unregister here, before the navigator's
    // pointer is cleared below.
    if (DataSet()) DataSet()->RemoveObserver(this);
    // The model and navigator stop observing before the dataset outlives them.
    Model->SetDataSet(nullptr);
    DBNavi->SetDataSet(nullptr);
}

void TDBFrame::BuildPopup() {
    mPop = new QMenu(this);
    mpSetBookmark = mPop->addAction(Q("Set Bookmark"));
    mpGotoBookmark = mPop->addAction(Q("Goto Bookmark"));
    mpCopy = mPop->addAction(Q("Kopieren"));
    mpPaste = mPop->addAction(Q("Einfügen"));
    QMenu* filter = new QMenu(Q("Filter"), mPop);
    mpFilter = mPop->addMenu(filter);
    mpFilterSet = filter->addAction(Q("setzen..."));
    mpFilterByValue = filter->addAction(Q("nach Wert"));
    mpFilterWithoutValue = filter->addAction(Q("ohne Wert"));
    mpFilterOff = filter->addAction(Q("aufheben"));
    mpMemo = mPop->addAction(Q("Memo..."));
    mpImage = mPop->addAction(Q("Bild..."));
    mpBlob = mPop->addAction(Q("Blob..."));

    connect(mpSetBookmark, &QAction::triggered, DBNavi, [this] { DBNavi->SetBookmarkClick(); });
    connect(mpGotoBookmark, &QAction::triggered, DBNavi, [this] { DBNavi->GotoBookmarkClick(); });
    connect(mpCopy, &QAction::triggered, this, [this] { Ui().SetClipboardText(CellText()); });
    connect(mpPaste, &QAction::triggered, this, [this] { TypeText(Ui().ClipboardText()); });
    connect(mpFilterSet, &QAction::triggered, this, [this] {
        TField* f = SelectedField();
        if (!f) return;
        TdbTool::Instance().FieldFilter(*DataSet(), DBNavi->FieldList, f->FieldName());
        // BaseFilter goes to AddFilter again after a change of filter, so that the user's filter
        // does not replace the one the form was opened with.
        AddFilter(*DataSet(), DBNavi->BaseFilter);
    });
    connect(mpFilterByValue, &QAction::triggered, this, [this] { FilterByCell("="); });
    connect(mpFilterWithoutValue, &QAction::triggered, this, [this] { FilterByCell("<>"); });
    connect(mpFilterOff, &QAction::triggered, this, [this] {
        if (!DataSet()) return;
        DataSet()->SetFilter("");
        AddFilter(*DataSet(), DBNavi->BaseFilter);
    });
    // Builds one handler for three editors: the argument selects the TdbTool method, and the field
    // is looked up at click time, not when the menu is built.
    auto editor = [this](bool (TdbTool::*open)(TDataSet&, const std::string&)) {
        return [this, open] {
            if (TField* f = SelectedField()) (TdbTool::Instance().*open)(*DataSet(), f->FieldName());
        };
    };
    connect(mpMemo, &QAction::triggered, this, editor(&TdbTool::MemoEditor));
    connect(mpImage, &QAction::triggered, this, editor(&TdbTool::ImageEditor));
    connect(mpBlob, &QAction::triggered, this, editor(&TdbTool::BlobEditor));
}

void TDBFrame::SetDataSet(TDataSet* dataSet) {
    // The old dataset has to be released first, since DataSet() returns the new one as soon as the
    // navigator is switched. Setting the same dataset again removes and re-adds the frame, so it
    // stays registered once.
    if (DataSet()) DataSet()->RemoveObserver(this);
    DBNavi->SetDataSet(dataSet);
    Model->SetDataSet(dataSet);
    if (dataSet) dataSet->AddObserver(this);
}

void TDBFrame::DataSetEvent(TDataSet&, TDataEvent event) {
    // Reloads an open memo panel with the same field, for instance when the cursor moves to
    // another record. Field changes are left out, so the panel does not reload on typing.
    if (MemoPanel->isVisible() && event != TDataEvent::deFieldChange) ShowMemoPanel(memoField_);
}

// --- columns and layout ---

int TDBFrame::DefaultWidth(int column) const {
    TField* f = Model->ColumnField(column);
    int chars = f ? f->DisplayWidth() : kDefaultColumnChars;
    if (chars <= 0) chars = kDefaultColumnChars;
    // With an average character of 7 pixels, a display width of 10 gives 10 * 7 + 8 = 78 pixels; a
    // display width of 1 gives 15 and is raised to 20.
    return std::max(kMinColumnWidth, chars * DBGrid->fontMetrics().averageCharWidth() + kCellPadding);
}

void TDBFrame::ApplyWidths() {
    // A model reset gives every column the default width again; the frame
    // keeps the widths by field name and puts them back.
    applyingWidths_ = true;
    // setColumnWidth fires sectionResized, which ends in RememberWidth; the flag keeps default
    // widths from being stored as if the user had chosen them.
    for (int c = 0; c < Model->columnCount(); ++c) {
        auto it = widths_.find(AnsiLowerCase(Model->ShownColumns()[size_t(c)].FieldName));
        DBGrid->setColumnWidth(c, it != widths_.end() ? it->second : DefaultWidth(c));
    }
    applyingWidths_ = false;
}

void TDBFrame::RememberWidth(int column, int width) {
    // Hiding a section reports width 0, which must not overwrite the remembered width. The name is
    // lower-cased as in ApplyWidths, so that the lookup there finds it.
    if (applyingWidths_ || column < 0 || column >= int(Model->ShownColumns().size()) || width <= 0) return;
    widths_[AnsiLowerCase(Model->ShownColumns()[size_t(column)].FieldName)] = width;
}

void TDBFrame::SetColumns(const std::string& fieldMap) {
    CloseMemoPanel();
    // "#" skips the model and only caps the widths. An empty column list stands for every field,
    // and an explicit map falls back to it while the dataset is missing or closed.
    if (fieldMap != "#") {
        std::vector<TDataSetTableModel::Column> columns;
        TDataSet* ds = DataSet();
        if (fieldMap != "*" && !fieldMap.empty() && ds && ds->Active()) {
            std::vector<std::string> entries;
            SplitFieldMap(*ds, entries, fieldMap);
            for (const std::string& e : entries) columns.push_back({EntrySourceField(e), EntryHeading(e)});
        }
        Model->SetColumns(columns);
    }
    LimitColumnWidths(kMaxColumnWidth);
}

// The resize passes through RememberWidth, so a column of 650 pixels cut to 400 stays at 400 after
// later model resets.
void TDBFrame::LimitColumnWidths(int maximum) {
    for (int c = 0; c < Model->columnCount(); ++c)
        if (DBGrid->columnWidth(c) > maximum) DBGrid->setColumnWidth(c, maximum);
}

void TDBFrame::SetColumnWidths(const std::string& list) {
    std::vector<std::string> widths = SplitTokens(list, DetectSeparator(list));
    // Entries go by position: "120,0,80" sets the first and third column and leaves the second
    // alone. Surplus entries are ignored, and columns without an entry keep their width.
    for (int c = 0; c < Model->columnCount() && c < int(widths.size()); ++c) {
        int w = LeadingInt(widths[size_t(c)]);
        if (w > 0) DBGrid->setColumnWidth(c, w);
    }
}

std::string TDBFrame::ColumnFieldsText() const {
    std::vector<std::string> names;
    for (const auto& c : Model->ShownColumns()) names.push_back(c.FieldName);
    return JoinTokens(names, ",");
}

std::string TDBFrame::ColumnWidthsText() const {
    std::vector<std::string> widths;
    for (int c = 0; c < Model->columnCount(); ++c) widths.push_back(std::to_string(DBGrid->columnWidth(c)));
    return JoinTokens(widths, ",");
}

// The object name is part of the value name: frame DBFrame1 with suffix OrdersA writes
// DBFrame1_F_OrdersA for the fields and DBFrame1_P_OrdersA for the widths. An empty suffix drops
// the last part.
void TDBFrame::SaveLayout(const std::string& suffix) {
    std::string name = objectName().toStdString(), sfx = suffix.empty() ? "" : "_" + suffix;
    RegWrite(kGridKey, name + "_F" + sfx, ColumnFieldsText());
    RegWrite(kGridKey, name + "_P" + sfx, ColumnWidthsText());
}

void TDBFrame::LoadLayout(const std::string& suffix) {
    std::string name = objectName().toStdString(), sfx = suffix.empty() ? "" : "_" + suffix;
    std::string fields = RegRead(kGridKey, name + "_F" + sfx);
    std::string widths = RegRead(kGridKey, name + "_P" + sfx);
    // With no fields stored for this suffix, the current columns and widths stay untouched.
    if (fields.empty()) return;
    SetColumns(fields);
    // Widths follow the columns, because they are assigned by position and because the cap of 400
    // in SetColumns would cut a wider saved column.
    SetColumnWidths(widths);
}

// --- grid actions ---

TField* TDBFrame::SelectedField() const {
    QModelIndex current = DBGrid->currentIndex();
    // Without a current cell the first column counts as selected.
    return Model->ColumnField(current.isValid() ? current.column() : 0);
}

std::string TDBFrame::CellText() const {
    QModelIndex current = DBGrid->currentIndex();
    return current.isValid() ? Model->data(current, Qt::DisplayRole).toString().toStdString() : std::string();
}

bool TDBFrame::PreparePopup() {
    bool rowSelect = DBGrid->selectionBehavior() == QAbstractItemView::SelectRows;
    TField* f = SelectedField();
    bool blob = f && f->IsBlob();
    mpCopy->setVisible(!rowSelect);
    // isVisible is asked of the navigator's actions, so hiding its post or filter button also
    // removes the matching popup entry.
    mpPaste->setVisible(!rowSelect && DBNavi->btPost->isVisible());
    mpFilter->setVisible(!rowSelect && DBNavi->btFilter->isVisible() && !blob);
    mpImage->setVisible(!rowSelect && blob);
    mpBlob->setVisible(!rowSelect && blob);
    // A grid that selects whole rows does not open the popup on right-click.
    return !rowSelect;
}

void TDBFrame::FilterByCell(const char* op) {
    TField* f = SelectedField();
    if (!f) return;
    // The condition is the operator followed by the displayed text: a cell showing Berlin gives
    // "=Berlin" or "<>Berlin".
    FilterByField(*DataSet(), f->FieldName(), op + CellText());
    AddFilter(*DataSet(), DBNavi->BaseFilter);
}

void TDBFrame::TypeText(const std::string& text) {
    for (QChar c : QString::fromStdString(text)) {
        // The keys go where a user's typing would: the cell editor once the
        // first key has opened it (the view gives it the focus), else the grid.
        QWidget* target = DBGrid->focusWidget();
        if (!target || !DBGrid->isAncestorOf(target)) target = DBGrid;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        // sendEvent delivers at once, so the events may live on the stack, and an editor opened by
        // this key can already be the target for the next one.
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

void TDBFrame::CellDoubleClick(int column) {
    TField* f = Model->ColumnField(column);
    if (!f) return;
    TdbTool& tool = TdbTool::Instance();
    switch (f->DataType()) {
        case TFieldType::ftMemo: tool.MemoEditor(*DataSet(), f->FieldName()); break;
        case TFieldType::ftGraphic: tool.ImageEditor(*DataSet(), f->FieldName()); break;
        case TFieldType::ftBlob: tool.BlobEditor(*DataSet(), f->FieldName()); break;
        // Other types are left to the grid, whose DoubleClicked edit trigger opens the cell
        // editor.
        default: break;
    }
}

void TDBFrame::TitleClick(int column) {
    if (GridTag >= 1) {
        GridTag = 0;
        return;
    }
    TField* f = Model->ColumnField(column);
    if (!f) return;
    TdbTool& tool = TdbTool::Instance();
    // The navigator's filter button decides whether a title click filters or searches by that
    // column.
    if (DBNavi->btFilter->isVisible()) {
        if (tool.FieldFilter(*DataSet(), DBNavi->FieldList, f->FieldName())) AddFilter(*DataSet(), DBNavi->BaseFilter);
    } else {
        tool.Search(*DataSet(), DBNavi->FieldList, f->FieldName());
    }
}

void TDBFrame::BeforeNewRecord() {
    TDataSet* ds = DataSet();
    bool readOnlyGrid = DBGrid->editTriggers() == QAbstractItemView::NoEditTriggers;
    // postEvent takes ownership of the key event, so it must come from the heap. The Tab is only
    // queued here, and the message processing below lets it arrive before NewClick sends the new
    // command.
    if (ds && ds->Active() && DBGrid->hasFocus() && (readOnlyGrid || AlwaysShowEditor))
        QApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    Ui().ProcessMessages();
}

void TDBFrame::FollowModelRow(int row) {
    // setCurrentIndex fires currentRowChanged, which would call the model's MoveToRow again
    // without this flag.
    followingModel_ = true;
    int column = std::max(DBGrid->currentIndex().column(), 0);
    // The column is kept where possible: column 5 in a grid that now has 3 columns becomes 2, and
    // no current column (-1) becomes 0. A negative row clears the current cell.
    if (row >= 0 && Model->columnCount() > 0)
        DBGrid->setCurrentIndex(Model->index(row, std::min(column, Model->columnCount() - 1)));
    else
        DBGrid->setCurrentIndex(QModelIndex());
    followingModel_ = false;
    DBGrid->viewport()->update();
}

// --- memo panel ---

void TDBFrame::ShowMemoPanel(const std::string& field) {
    memoField_ = field;
    TDataSet* ds = DataSet();
    MemoEdit->setPlainText(ds ? QString::fromStdString(FieldText(*ds, field)) : QString());
    MemoPanel->show();
}

void TDBFrame::CloseMemoPanel() {
    MemoPanel->hide();
    memoField_.clear();
}

}  // namespace traxel
