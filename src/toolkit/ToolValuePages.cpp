// The set-values and replace-values pages of the tools dialog.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "datautil/DBMod.h"
#include "platform/TDataSet.h"
#include "toolkit/ToolPages.h"
#include "util/Messages.h"

namespace traxel {

namespace {

// Typed text is not inserted on Enter; the Run methods add it through RememberText.
QComboBox* ValueCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// Both pages change every record of the (filtered) dataset, so both ask first.
bool ConfirmAllRecords() {
    return AskYes(LangText(ltSetValuesFiltered, "Werte für alle gefilterte Datensätze setzen?"));
}

}  // namespace

TSetValuesPage::TSetValuesPage(QWidget* parent) : TToolPage(parent) {
    eField = new QComboBox(this);
    eValue = ValueCombo(this);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eField, 0, 0);
    grid->addWidget(eValue, 0, 1);
    grid->addWidget(btOK, 1, 1);
    connect(btOK, &QPushButton::clicked, this, [this] { Run(); });
}

void TSetValuesPage::Prepare(TDataSet& dataSet, const std::string& fieldMap) {
    DataSet = &dataSet;
    // Empty type letters let fields of every type into the list.
    FillFieldCombo(eField, dataSet, fieldMap, "", false);
}

// Returns -1 when there is no dataset or the user declines; the page then stays open and nothing
// is changed. Otherwise the result of the dataset function is passed on.
int TSetValuesPage::Run() {
    if (!DataSet || !ConfirmAllRecords()) return -1;
    // The field and value go in as one assignment, for example "CITY=Bonn".
    int n = traxel::SetValues(*DataSet, ComboText(eField) + "=" + ComboText(eValue), 0, true);
    RememberText(eValue);
    Done(true);
    return n;
}

TReplaceValuesPage::TReplaceValuesPage(QWidget* parent) : TToolPage(parent) {
    eField = new QComboBox(this);
    eOld = ValueCombo(this);
    eNew = ValueCombo(this);
    rbWhole = new QRadioButton(QStringLiteral("ganzer Text (volltext)"), this);
    rbPart = new QRadioButton(QStringLiteral("ein Teil (substring)"), this);
    // Radio buttons with the same parent exclude each other, so exactly one mode is set from the
    // start and Run needs to test only rbPart.
    rbPart->setChecked(true);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eField, 0, 0, 1, 2);
    grid->addWidget(eOld, 1, 0);
    grid->addWidget(eNew, 1, 1);
    grid->addWidget(rbWhole, 2, 0);
    grid->addWidget(rbPart, 2, 1);
    grid->addWidget(btOK, 3, 1);
    connect(btOK, &QPushButton::clicked, this, [this] { Run(); });
}

void TReplaceValuesPage::Prepare(TDataSet& dataSet, const std::string& fieldMap) {
    DataSet = &dataSet;
    FillFieldCombo(eField, dataSet, fieldMap, "", false);
}

// Follows the same course as TSetValuesPage::Run, with -1 for no dataset or a declined question.
int TReplaceValuesPage::Run() {
    if (!DataSet || !ConfirmAllRecords()) return -1;
    int n = traxel::ReplaceValues(*DataSet, ComboText(eField), ComboText(eOld), ComboText(eNew), 0,
                                  rbPart->isChecked());
    // Both texts are kept for later runs, since Prepare refills only the field combo.
    RememberText(eOld);
    RememberText(eNew);
    Done(true);
    return n;
}

}  // namespace traxel
