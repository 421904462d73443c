/*
 * Fills the field combos of the tool pages from a field map and keeps typed values as history
 * entries.
 */
#include <QComboBox>

#include "datautil/DBMod.h"
#include "platform/TDataSet.h"
#include "toolkit/ToolPages.h"

namespace traxel {

void FillFieldCombo(QComboBox* combo, TDataSet& dataSet, const std::string& fieldMap, const std::string& letters,
                    bool withStar) {
    combo->clear();
    if (withStar) combo->addItem(QStringLiteral("*"));
    // The combo is already cleared, so a closed dataset leaves it empty or with the star alone.
    if (!dataSet.Active()) return;
    std::vector<std::string> entries;
    SplitFieldMap(dataSet, entries, fieldMap);
    for (const std::string& entry : entries) {
        std::string field = EntrySourceField(entry);
        // Map entries without a matching field in the dataset are dropped before the type check.
        if (!dataSet.FindField(field)) continue;
        if (!letters.empty() && !FieldIsType(dataSet, field, letters)) continue;
        combo->addItem(QString::fromStdString(field));
    }
}

void RememberText(QComboBox* combo) {
    QString text = combo->currentText();
    if (text.isEmpty() || combo->findText(text, Qt::MatchFixedString) >= 0) return;
    combo->addItem(text);
}

std::string ComboText(const QComboBox* combo) { return combo->currentText().toStdString(); }

}  // namespace traxel
