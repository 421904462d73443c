#include "datautil/TableCopy.h"

#include <vector>

#include "datautil/TCopyObserver.h"
#include "datautil/DBModState.h"
#include "datautil/DataSetCommand.h"
#include "datautil/FieldMap.h"
#include "platform/TDataSet.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"

namespace traxel {

namespace {

// Keeps the attached controls of both datasets disabled for the whole copy,
// so no grid repaints per record, and enables them again on every way out.
class ControlsOff {
public:
    ControlsOff(TDataSet& a, TDataSet& b) : a_(a), b_(b) {
        a_.DisableControls();
        b_.DisableControls();
    }
    ~ControlsOff() {
        a_.EnableControls();
        b_.EnableControls();
    }

private:
    TDataSet& a_;
    TDataSet& b_;
};

struct KeySpec {
    std::string text;  // the key field text, "," turned into ";"
    std::string key1, key2;
    bool Given() const { return !text.empty(); }
};

KeySpec ParseKeys(const std::string& keyFields) {
    KeySpec k;
    k.text = ReplaceText(keyFields, ",", ";");
    k.key1 = Token(k.text, ";", 1);
    k.key2 = Token(k.text, ";", 2);
    return k;
}

// Looks the source record's key up in the target and puts a found record
// into edit state. Any error only means "not found": the record is appended.
void FindTargetRecord(TDataSet& source, TDataSet& target, const KeySpec& keys) {
    try {
        bool found;
        if (!keys.key1.empty() && !keys.key2.empty()) {
            std::vector<Variant> pair{source.FieldByName(keys.key1).Value(), source.FieldByName(keys.key2).Value()};
            found = target.Locate(keys.text, Variant(std::move(pair)));
        } else {
            found = target.Locate(keys.text, source.FieldByName(keys.text).Value());
        }
        if (found) target.Edit();
    } catch (const Exception&) {
    }
}

// Variants are equal when both are null, or when both hold values that
// compare equal after conversion; values that cannot be compared differ.
bool SameValue(const Variant& a, const Variant& b) {
    if (a.IsClear() || b.IsClear()) return a.IsClear() && b.IsClear();
    try {
        return Variant::Compare(a, b) == 0;
    } catch (const Exception&) {
        return false;
    }
}

// One entry into the current target record; any error skips the entry. The
// fields were found once for the whole copy (null: no such field, and the
// entry is skipped in every record).
void CopyEntryValue(TField* src, TField* dst, const std::string& value) {
    try {
        if (!dst || dst->ReadOnly) return;
        if (dst->DataType() == TFieldType::ftAutoInc && !CopyAutoInc) return;
        if (value.empty()) {
            if (!src) return;
            // Both values by reference: the source's buffered value goes
            // straight into the target's buffer.
            const Variant& v = src->LoadedValue();
            if (SameValue(dst->LoadedValue(), v)) return;
            dst->SetValue(v);
        } else {
            dst->SetValue(Variant(value));
        }
    } catch (const Exception&) {
    }
}

// The source record's 1-based position: counted from the first record when
// the copy started there, else the dataset's own record number.
int SourcePosition(TDataSet& source, int count, int pass) {
    if (count == 0) return pass + 1;
    const int recNo = source.RecNo();
    return recNo > 0 ? recNo : pass + 1;
}

void NotifyRejected(TDataSet& source, int count, int pass, const std::string& errorText) {
    if (TCopyObserver* o = CopyObserver()) o->RecordRejected(source, SourcePosition(source, count, pass), errorText);
}

struct PreparedEntry {
    CopyEntry entry;
    std::string value;  // the constant supplied by the first entry of this name
    TField* source = nullptr;
    TField* target = nullptr;
};

}  // namespace

int CopyRecords(TDataSet& source, TDataSet& target, const std::string& map, int count, const std::string& keyFields) {
    LastDBError.clear();
    std::vector<std::string> list;
    SplitFieldMap(source, list, map);
    // The entries' texts are taken apart and their fields found once: both
    // datasets stay open with the same fields for the whole copy, and a
    // lookup by name in every record costs more than the copy of the value.
    std::vector<PreparedEntry> entries;
    for (const std::string& e : list) {
        PreparedEntry p{ParseCopyEntry(e), {}};
        p.value = CopyEntryValue(list, p.entry.Name);
        p.source = source.FindField(p.entry.Source);
        p.target = target.FindField(p.entry.Target);
        entries.push_back(std::move(p));
    }
    ControlsOff controlsOff(source, target);
    PostPending(target, true, false);

    int passes = count == -1 ? 1 : count;
    if (passes == 0) {
        source.First();
        passes = source.RecordCount();
    }
    const KeySpec keys = ParseKeys(keyFields);
    int posted = 0;
    for (int pass = 0; pass < passes; ++pass) {
        LastDBError.clear();
        // An empty source has no current record to copy.
        if (source.IsEmpty()) break;
        if (keys.Given()) FindTargetRecord(source, target, keys);
        try {
            if (target.State() != TDataSetState::dsEdit) target.Append();
            const bool appended = target.State() == TDataSetState::dsInsert;
            for (const PreparedEntry& p : entries) CopyEntryValue(p.source, p.target, p.value);
            // A new record is posted even when no entry changed a value (a
            // source row equal to the target's initial values is still a
            // row); an update that changed nothing is dropped.
            if (target.Modified() || (appended && count != -1)) {
                if (target.Modified() && count == -1) break;
                if (DataSetCommand(target, "post", false)) {
                    ++posted;
                } else {
                    // The dispatcher has logged the error already; the
                    // cancel clears it.
                    const std::string logged = LastDBError;
                    const std::exception_ptr storageFailure = LastDBStorageFailure;
                    DataSetCommand(target, "cancel", false);
                    // The target's storage failed: no later record would
                    // fare better, and the record is not refused but lost,
                    // so the copy ends with the error.
                    if (storageFailure) std::rethrow_exception(storageFailure);
                    if (!logged.empty()) NotifyRejected(source, count, pass, logged);
                }
            } else {
                DataSetCommand(target, "cancel", false);
            }
        } catch (const Exception& e) {
            if (e.IsStorageFailure()) {
                try {
                    target.Cancel();
                } catch (const Exception&) {
                }
                throw;
            }
            LastDBError = e.Message();
        }
        if (!LastDBError.empty()) {
            DBLog().Add(LastDBError);
            NotifyRejected(source, count, pass, LastDBError);
            LastDBError.clear();
            try {
                target.Cancel();
            } catch (const Exception&) {
            }
        }
        if (TCopyObserver* o = CopyObserver()) o->RecordDone(pass + 1);
        if (passes > 1) {
            source.Next();
            // Next on the last record stays there: copying on would write
            // that record again.
            if (source.Eof()) break;
        }
    }
    return posted;
}

}  // namespace traxel
