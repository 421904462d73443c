// The field assignment and field selection pages of the tools dialog.
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "datautil/DBMod.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "toolkit/ToolPages.h"

namespace traxel {

namespace {

// Joins source and target in the text of an lAssigned row. Map returns those rows as they stand,
// so the displayed text is itself the map entry.
const std::string kArrow = "->";

// Returns an empty string when no row is current, which AssignSelected takes as nothing chosen.
std::string CurrentText(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

// --- "Felder" (assignment) ---

TAssignPage::TAssignPage(QWidget* parent) : TToolPage(parent) {
    lSource = new QListWidget(this);
    lTarget = new QListWidget(this);
    lAssigned = new QListWidget(this);
    btAssign = new QPushButton(QStringLiteral("--><--"), this);
    btRemove = new QPushButton(QStringLiteral("<-- | -->"), this);
    btAuto = new QPushButton(QStringLiteral("> auto <"), this);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lSource, 0, 0);
    grid->addWidget(lTarget, 0, 1);
    grid->addWidget(lAssigned, 0, 2);
    grid->addWidget(btAssign, 1, 0);
    grid->addWidget(btRemove, 1, 1);
    grid->addWidget(btAuto, 1, 2);
    grid->addWidget(btOK, 2, 2);
    connect(btAssign, &QPushButton::clicked, this, [this] { AssignSelected(); });
    connect(btRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(btAuto, &QPushButton::clicked, this, [this] { AssignEqualNames(); });
    // Only ends the dialog; the pairs stay in lAssigned until the next Prepare, so Map can be read
    // afterwards.
    connect(btOK, &QPushButton::clicked, this, [this] { Done(true); });
}

// Must run before each use, because the page keeps its lists between runs. It does not set
// DataSet; the caller does that.
void TAssignPage::Prepare(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          bool positional) {
    // Kept in input order, since the positional form of Map needs each column's place.
    sources_ = sources;
    positional_ = positional;
    lSource->clear();
    lTarget->clear();
    lAssigned->clear();
    for (const std::string& s : sources) lSource->addItem(QString::fromStdString(s));
    // Only the field name of a target entry is listed, and that name is what goes into the pair.
    for (const std::string& t : targets) lTarget->addItem(QString::fromStdString(EntrySourceField(t)));
}

void TAssignPage::AssignSelected() {
    std::string source = CurrentText(lSource), target = CurrentText(lTarget);
    if (source.empty() || target.empty()) return;
    // One target per source: a new pair replaces the source's old one.
    for (int i = lAssigned->count() - 1; i >= 0; --i)
        if (SameText(EntrySourceField(lAssigned->item(i)->text().toStdString()), source)) delete lAssigned->takeItem(i);
    lAssigned->addItem(QString::fromStdString(source + kArrow + target));
}

void TAssignPage::RemoveSelected() {
    int row = lAssigned->currentRow();
    // takeItem gives up ownership of the row, so it must be deleted here. Without a current row
    // the index is -1 and nothing happens.
    if (row >= 0) delete lAssigned->takeItem(row);
}

// Starts from an empty list, so pairs made by hand are dropped. A source without an equal target
// gets no row.
void TAssignPage::AssignEqualNames() {
    lAssigned->clear();
    for (const std::string& source : sources_)
        for (int i = 0; i < lTarget->count(); ++i) {
            std::string target = lTarget->item(i)->text().toStdString();
            if (SameText(source, target)) {
                lAssigned->addItem(QString::fromStdString(source + kArrow + target));
                break;
            }
        }
}

// Turns the rows into map text in one of two forms. With sources A, B, C and rows C->X and A->Y,
// the pair list is "C->X,A->Y" in row order, while the positional form is "A->Y,,C->X," with an
// empty entry for B.
std::string TAssignPage::Map() const {
    std::vector<std::string> pairs;
    for (int i = 0; i < lAssigned->count(); ++i) pairs.push_back(lAssigned->item(i)->text().toStdString());
    std::string map;
    if (!positional_) {
        for (const std::string& p : pairs) map += (map.empty() ? "" : ",") + p;
        return map;
    }
    // The import renames its columns by position: one entry per input
    // column, empty for a column that goes nowhere. The closing "," keeps
    // the separator even for a single column, so an unassigned column can
    // never fall back to its own name.
    for (const std::string& source : sources_) {
        std::string entry;
        for (const std::string& p : pairs)
            if (EntrySourceField(p) == source) entry = p;
        map += entry + ",";
    }
    return map;
}

// --- "Felder" (selection) ---

TSelectPage::TSelectPage(QWidget* parent) : TToolPage(parent) {
    lFields = new QListWidget(this);
    btAll = new QPushButton(QStringLiteral("alle"), this);
    btNone = new QPushButton(QStringLiteral("keine"), this);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lFields, 0, 0, 1, 3);
    grid->addWidget(btAll, 1, 0);
    grid->addWidget(btNone, 1, 1);
    grid->addWidget(btOK, 1, 2);
    auto checkAll = [this](Qt::CheckState state) {
        for (int i = 0; i < lFields->count(); ++i) lFields->item(i)->setCheckState(state);
    };
    connect(btAll, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Checked); });
    connect(btNone, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Unchecked); });
    connect(btOK, &QPushButton::clicked, this, [this] { Done(true); });
}

void TSelectPage::Prepare(TDataSet& dataSet, const std::string& fieldMap) {
    DataSet = &dataSet;
    lFields->clear();
    std::vector<std::string> entries;
    // A closed dataset leaves the list empty, so Selected then returns an empty string.
    if (dataSet.Active()) SplitFieldMap(dataSet, entries, fieldMap);
    for (const std::string& e : entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(e), lFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every entry starts checked, so confirming at once selects the whole field map.
        item->setCheckState(Qt::Checked);
    }
}

// Joins the checked rows in list order with commas; with A and C checked out of A, B, C the result
// is "A,C". Nothing checked gives an empty string.
std::string TSelectPage::Selected() const {
    std::string selected;
    for (int i = 0; i < lFields->count(); ++i)
        if (lFields->item(i)->checkState() == Qt::Checked)
            selected += (selected.empty() ? "" : ",") + lFields->item(i)->text().toStdString();
    return selected;
}

}  // namespace traxel
