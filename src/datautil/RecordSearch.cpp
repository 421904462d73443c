/*
 * Walks a dataset record by record to find a text or to change many records, using only the
 * dataset's own navigation. SearchRecord (when nothing matched) and ReplaceValues go back to the
 * remembered record through ReturnTo, while SetValues leaves the dataset where its walk ended.
 * Both updating functions note the record count before they change a record, because
 * MoveAfterUpdate compares it with the count afterwards to see whether the record dropped out of
 * the filter. Their loops are also bounded by a number of records fixed before the first change.
 */
#include "datautil/RecordSearch.h"

#include <vector>

#include "datautil/DataSetCommand.h"
#include "datautil/ExportSupport.h"
#include "datautil/FieldMap.h"
#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"

namespace traxel {

namespace {

// Expects text already lower-cased, since only the field's side is converted here. Equality is
// tried against both display forms, containment only against the one from FieldDisplayText. An
// unknown field or an error while reading counts as no match, so one bad field does not end the
// search.
bool FieldMatches(TDataSet& dataSet, const std::string& name, const std::string& text, bool exact) {
    try {
        TField* f = dataSet.FindField(name);
        if (!f) return false;
        const std::string shown = AnsiLowerCase(FieldDisplayText(dataSet, name));
        if (shown == text || AnsiLowerCase(f->DisplayText()) == text) return true;
        return !exact && shown.find(text) != std::string::npos;
    } catch (const Exception&) {
        return false;
    }
}

void Move(TDataSet& dataSet, int direction) {
    if (direction < 0)
        dataSet.Prior();
    else
        dataSet.Next();
}

// After a post: when the record left the filter, Tessera tables start again
// at the first record; other datasets go on with the record that followed
// it, which the framework has already moved into place. Otherwise the walk
// moves on by one. False when the walk is at its end.
bool MoveAfterUpdate(TDataSet& dataSet, int countBefore) {
    // A count of 10 before and 9 after the post means the record left; after a cancelled post the
    // count is unchanged and the walk steps on.
    bool left = dataSet.RecordCount() < countBefore;
    if (left && dataSet.ClassName().find("TTsr") != std::string::npos) {
        dataSet.First();
        return !dataSet.IsEmpty();
    }
    // No Next here: the following record is already current, and another step would skip it. Eof
    // covers the case where the last record left.
    if (left) return !dataSet.IsEmpty() && !dataSet.Eof();
    dataSet.Next();
    return !dataSet.Eof();
}

// Puts a dataset back to a remembered record, or to its first one.
void ReturnTo(TDataSet& dataSet, const std::string& bookmark) {
    try {
        if (!bookmark.empty() && dataSet.BookmarkValid(bookmark))
            dataSet.GotoBookmark(bookmark);
        else
            dataSet.First();
    } catch (const Exception&) {
    }
}

}  // namespace

bool SearchRecord(TDataSet& dataSet, const std::string& query, int direction, bool exact) {
    if (query.empty() || !dataSet.Active()) return false;
    std::vector<std::string> fields;
    std::string text = query;
    size_t eq = query.find('=');
    // Only the first equals sign separates, so Note=a=b looks for a=b in the field Note.
    if (eq != std::string::npos) {
        std::vector<std::string> entries;
        SplitFieldMap(dataSet, entries, query.substr(0, eq));
        for (const std::string& e : entries) fields.push_back(EntrySourceField(e));
        text = query.substr(eq + 1);
    } else {
        AllFieldNames(dataSet, fields);
    }
    text = AnsiLowerCase(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    // An empty text is never found (it would "occur" in every value and
    // stop on the first record, however the user meant it).
    if (text.empty()) return false;

    const std::string bookmark = dataSet.GetBookmark();
    ControlsDisabled off(dataSet);
    bool found = false;
    if (direction == 0)
        dataSet.First();
    else
        Move(dataSet, direction);
    // Going backward, Prior on the first record sets Bof and ends the walk. Forward, Bof must be
    // ignored, because First sets it too.
    while (!dataSet.Eof() && !(direction < 0 && dataSet.Bof()) && !dataSet.IsEmpty()) {
        for (const std::string& f : fields)
            if ((found = FieldMatches(dataSet, f, text, exact))) break;
        if (found) break;
        Move(dataSet, direction);
    }
    if (!found) ReturnTo(dataSet, bookmark);
    return found;
}

int SetValues(TDataSet& dataSet, const std::string& assignments, int count, bool post) {
    if (!dataSet.Active() || !dataSet.CanModify()) return 0;
    if (count == 0) {
        dataSet.First();
        count = dataSet.RecordCount();
    }
    if (count <= 0) return 0;
    // A semicolon anywhere wins: A=1;B=x~y gives B the value x~y, while A=1~B=2 is split at the
    // tilde.
    const std::string sep = assignments.find(';') != std::string::npos   ? ";"
                            : assignments.find('~') != std::string::npos ? "~"
                                                                        : ";";
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& item : SplitTokens(assignments, sep)) {
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        // Names the dataset lacks are dropped; an item without an equals sign sets its field to an
        // empty text.
        if (dataSet.FindField(name)) items.emplace_back(name, eq == std::string::npos ? "" : item.substr(eq + 1));
    }
    if (items.empty()) return 0;
    int posted = 0;
    for (int pass = 0; pass < count && !dataSet.IsEmpty(); ++pass) {
        const int before = dataSet.RecordCount();
        if (!DataSetCommand(dataSet, "edit", false)) break;
        for (const auto& [name, value] : items) SetFieldText(dataSet, name, Variant(value));
        if (!post) return 1;
        if (DataSetCommand(dataSet, "post", false))
            ++posted;
        else
            DataSetCommand(dataSet, "cancel", false);
        if (!MoveAfterUpdate(dataSet, before)) break;
    }
    return posted;
}

int ReplaceValues(TDataSet& dataSet, const std::string& field, const std::string& find, const std::string& replace,
                  int count, bool partial) {
    // An empty text is never found: in the partial mode it would occur in
    // every value and rewrite every record.
    if (find.empty() || find == replace || !dataSet.Active() || !dataSet.CanModify() || !dataSet.FindField(field)) return 0;
    const std::string bookmark = dataSet.GetBookmark();
    const bool wasFiltered = dataSet.Filtered();
    ControlsDisabled off(dataSet);
    if (count < 0) dataSet.SetFiltered(false);
    if (count <= 0) {
        dataSet.First();
        count = dataSet.RecordCount();
    }
    int changed = 0;
    // visited counts the records looked at, not the hits: with count 10 and 3 hits, up to ten
    // records are examined.
    for (int visited = 0; visited < count && !dataSet.Eof() && !dataSet.IsEmpty(); ++visited) {
        const int before = dataSet.RecordCount();
        std::string d = FieldDisplayText(dataSet, field);
        size_t at = d.find(find);
        bool hit = d == find || (partial && at != std::string::npos);
        if (hit) {
            try {
                dataSet.Edit();
                // With find X and replace -, the text aXbXc becomes a-bXc.
                if (at != std::string::npos) d.replace(at, find.size(), replace);
                else d = replace;
                dataSet.FieldByName(field).SetAsString(d);
                dataSet.Post();
                ++changed;
            } catch (const Exception&) {
                try {
                    dataSet.Cancel();
                } catch (const Exception&) {
                }
            }
        }
        if (!MoveAfterUpdate(dataSet, before)) break;
    }
    // The filter is switched back before ReturnTo, so that the bookmark is checked against the
    // same set of records it was taken from.
    try {
        if (dataSet.Filtered() != wasFiltered) dataSet.SetFiltered(wasFiltered);
    } catch (const Exception&) {
    }
    ReturnTo(dataSet, bookmark);
    return changed;
}

}  // namespace traxel
