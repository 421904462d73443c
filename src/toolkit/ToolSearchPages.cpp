// The search, field-filter and filter pages of the tools dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "datautil/DBMod.h"
#include "platform/TDataSet.h"
#include "toolkit/ToolPages.h"
#include "util/Messages.h"

namespace traxel {

namespace {

// The first entry is the preset: TFilterPage::Prepare goes back to index 0, which is "=".
const char* const kOperators[] = {"=", "<", ">", "<=", ">=", "<>"};

// NoInsert stops Enter from adding typed text by itself; RememberText adds it once the page's
// action has run, without duplicates.
QComboBox* HistoryCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QComboBox* OperatorCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (const char* op : kOperators) combo->addItem(QString::fromLatin1(op));
    return combo;
}

// The captions hold umlauts, hence fromUtf8; the "&" marks the shortcut letter.
QPushButton* Button(const char* caption, QWidget* parent) { return new QPushButton(QString::fromUtf8(caption), parent); }

// Matches without regard to letter case. An empty or unlisted field leaves the combo on its
// present entry.
void SelectField(QComboBox* combo, const std::string& field) {
    if (field.empty()) return;
    int i = combo->findText(QString::fromStdString(field), Qt::MatchFixedString);
    if (i >= 0) combo->setCurrentIndex(i);
}

}  // namespace

// --- "Suchen" ---

TSearchPage::TSearchPage(QWidget* parent) : TToolPage(parent) {
    eSuchFeld = new QComboBox(this);
    eSuch = HistoryCombo(this);
    cbExact = new QCheckBox(QStringLiteral("genaue Suche"), this);
    btSearch = Button("&Suchen", this);
    btPrior = Button("&Vorher suchen", this);
    btNext = Button("&Nächster suchen", this);
    btCancel = Button("Abbrechen", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eSuchFeld, 0, 0, 1, 2);
    grid->addWidget(eSuch, 1, 0, 1, 2);
    grid->addWidget(cbExact, 2, 0, 1, 2);
    grid->addWidget(btSearch, 3, 0);
    grid->addWidget(btPrior, 3, 1);
    grid->addWidget(btNext, 4, 0);
    grid->addWidget(btCancel, 4, 1);
    connect(btSearch, &QPushButton::clicked, this, [this] { RunSearch(0); });
    connect(btPrior, &QPushButton::clicked, this, [this] { RunSearch(-1); });
    connect(btNext, &QPushButton::clicked, this, [this] { RunSearch(1); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Done(false); });
}

// The search text, its history and the exact box are not reset, so a search can be repeated when
// the dialog is opened again.
void TSearchPage::Prepare(TDataSet& dataSet, const std::string& fieldMap, const std::string& field) {
    DataSet = &dataSet;
    FillFieldCombo(eSuchFeld, dataSet, fieldMap, "s,n,b,d,m", true);
    SelectField(eSuchFeld, field);
    eSuch->setFocus();
}

// Ends the dialog only on a hit. After a miss the page stays open, so the user can change the text
// or the direction and try again.
bool TSearchPage::RunSearch(int direction) {
    if (!DataSet) return false;
    std::string text = ComboText(eSuch);
    std::string field = ComboText(eSuchFeld);
    if (field.empty()) field = "*";
    // The condition is passed as field, "=" and text, for example "NAME=Smith", or "*=Smith" when
    // the star is chosen.
    bool found = SearchRecord(*DataSet, field + "=" + text, direction, cbExact->isChecked());
    // Done before the result is looked at, so a text that was not found also enters the history.
    RememberText(eSuch);
    if (!found) {
        ShowMsg(Variant(LangText(ltNotFound, "Nicht gefunden") + " \"" + text + "\""), "e");
        return false;
    }
    Done(true);
    return true;
}

// --- "Feld filtern" ---

TFieldFilterPage::TFieldFilterPage(QWidget* parent) : TToolPage(parent) {
    eField = new QComboBox(this);
    eOperator = OperatorCombo(this);
    eValue = HistoryCombo(this);
    btSet = Button("&Filter setzen", this);
    btExtend = Button("Filter &erweitern", this);
    btClear = Button("Filter &aufheben", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eField, 0, 0);
    grid->addWidget(eOperator, 0, 1);
    grid->addWidget(eValue, 0, 2);
    grid->addWidget(btSet, 1, 0);
    grid->addWidget(btExtend, 1, 1);
    grid->addWidget(btClear, 1, 2);
    connect(btSet, &QPushButton::clicked, this, [this] { Apply(false); });
    connect(btExtend, &QPushButton::clicked, this, [this] { Apply(true); });
    connect(btClear, &QPushButton::clicked, this, [this] {
        // Switches filtering off at once, here on the dataset, unlike TFilterPage, which only
        // reports the wish to its caller.
        if (DataSet) DataSet->SetFiltered(false);
        Done(true);
    });
}

void TFieldFilterPage::Prepare(TDataSet& dataSet, const std::string& fieldMap, const std::string& field) {
    DataSet = &dataSet;
    FillFieldCombo(eField, dataSet, fieldMap, "s,n,b,d", false);
    SelectField(eField, field);
    eValue->setFocus();
}

// Builds one input string from the operator and the value, for example ">=100", or "+>=100" to
// extend. The page stays open when FilterByField returns false, and the value is remembered in
// either case.
bool TFieldFilterPage::Apply(bool extend) {
    if (!DataSet) return false;
    // "+" asks FilterByField to add the condition to the filter in force.
    std::string input = (extend ? "+" : "") + ComboText(eOperator) + ComboText(eValue);
    bool done = FilterByField(*DataSet, ComboText(eField), input);
    RememberText(eValue);
    if (done) Done(true);
    return done;
}

// --- "Filtern" ---

TFilterPage::TFilterPage(QWidget* parent) : TToolPage(parent) {
    auto* grid = new QGridLayout(this);
    for (int r = 0; r < kRows; ++r) {
        eConnector[r] = new QComboBox(this);
        eConnector[r]->addItems({QStringLiteral("or"), QStringLiteral("and")});
        // Row 0 has nothing above it to join. Its connector is still created, so that the loops
        // over the rows need no special case.
        eConnector[r]->setVisible(r > 0);
        eField[r] = new QComboBox(this);
        eOperator[r] = OperatorCombo(this);
        eValue[r] = HistoryCombo(this);
        grid->addWidget(eConnector[r], r, 0);
        grid->addWidget(eField[r], r, 1);
        grid->addWidget(eOperator[r], r, 2);
        grid->addWidget(eValue[r], r, 3);
        // Connected after the connector and operator lists are filled, so building them triggers
        // no Rebuild.
        for (QComboBox* c : {eConnector[r], eField[r], eOperator[r], eValue[r]})
            connect(c, &QComboBox::currentTextChanged, this, [this] { Rebuild(); });
    }
    FilterStr = new QPlainTextEdit(this);
    btSet = Button("&Filter setzen", this);
    btClear = Button("Filter &aufheben", this);
    grid->addWidget(FilterStr, kRows, 0, 1, 4);
    grid->addWidget(btSet, kRows + 1, 1);
    grid->addWidget(btClear, kRows + 1, 2);
    connect(btSet, &QPushButton::clicked, this, [this] {
        // Values are remembered only on confirming, not on each keystroke that runs Rebuild.
        for (QComboBox* v : eValue) RememberText(v);
        Cleared = false;
        Done(true);
    });
    connect(btClear, &QPushButton::clicked, this, [this] {
        // Still ends as confirmed; TdbTool::Filter sees the flag and hands back an empty filter
        // text whatever the memo holds.
        Cleared = true;
        Done(true);
    });
}

void TFilterPage::Prepare(TDataSet& dataSet, const std::string& fieldMap) {
    // Must come first: filling the combos below fires currentTextChanged and so runs Rebuild,
    // which reads DataSet.
    DataSet = &dataSet;
    Cleared = false;
    for (int r = 0; r < kRows; ++r) {
        FillFieldCombo(eField[r], dataSet, fieldMap, "s,n,b,d", false);
        // An empty first entry leaves a row unused.
        eField[r]->insertItem(0, QString());
        // Row 0 starts on the first real field. With three fields the combo has four entries and
        // index 1 is taken; with none only the blank is left, at index 0.
        eField[r]->setCurrentIndex(r == 0 && eField[r]->count() > 1 ? 1 : 0);
        eConnector[r]->setCurrentIndex(0);
        eOperator[r]->setCurrentIndex(0);
        // Empties the edit line but keeps the remembered values in the list.
        eValue[r]->setCurrentText(QString());
    }
    // The rebuilds fired during the loop saw rows not yet reset, and unchanged combos fire none,
    // so the final text is made here.
    Rebuild();
}

// Writes the whole memo anew from the rows. Text edited by hand in FilterStr therefore lasts only
// until the next change in a combo.
void TFilterPage::Rebuild() {
    if (!DataSet) return;
    std::string text;
    for (int r = 0; r < kRows; ++r) {
        // A row's connector only joins it to rows above that produced text,
        // so an unused first row cannot leave a dangling "or".
        std::string connector = text.empty() ? "" : ComboText(eConnector[r]);
        text += FilterLine(*DataSet, connector, ComboText(eField[r]), ComboText(eValue[r]), ComboText(eOperator[r]));
    }
    FilterStr->setPlainText(QString::fromStdString(text));
}

}  // namespace traxel
