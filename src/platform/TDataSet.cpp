/*
 * Turns an engine's bare cursor into the dataset callers see, with a current record, BOF and EOF
 * flags, edit states, filtering and events. Moves run through FetchFiltered, which asks the engine
 * for records until one passes the filter. Field values are read on demand into buffer_, and
 * loaded_ marks the slots that hold the current record's value, so a moved cursor needs
 * ClearBuffer. Edits change the same buffer, and Post has the engine store it. Public moves first
 * call CheckBrowseMode, which settles a pending edit, while the counting and aside reads save and
 * put back cursor and buffer.
 */
#include "platform/TDataSet.h"

#include <algorithm>
#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/FilterExpression.h"

namespace traxel {

namespace {

// Field names compare without regard to case; the lookup key is the
// lower-cased name (ASCII fast path, the common case for column names).
std::string LowerKey(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return AnsiLowerCase(name);
    std::string k = name;
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return k;
}

std::vector<std::string> SplitFieldList(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ';') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::ThrowInactive() { throw EDatabaseError("Cannot perform this operation on a closed dataset"); }

void TDataSet::Open() {
    if (Active()) return;
    Fire(BeforeOpen);
    InternalOpen();
    CreateFields();
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    try {
        if (filtered_ && !filterText_.empty()) filterExpr_ = FilterExpression::Parse(filterText_);
        InternalFirst();
        hasRecord_ = FetchFiltered(TGetMode::gmNext);
    } catch (...) {
        // A filter that does not parse or a failing first fetch puts the dataset back to closed
        // before the error goes on, and AfterOpen does not fire.
        state_ = TDataSetState::dsInactive;
        InternalClose();
        fields_.clear();
        fieldIndex_.clear();
        throw;
    }
    bof_ = true;
    eof_ = !hasRecord_;
    Fire(AfterOpen);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Close() {
    if (!Active()) return;
    Fire(BeforeClose);
    // An open edit is dropped, not posted: a caller that wants it kept must call Post before
    // Close.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) InternalCancel();
    state_ = TDataSetState::dsInactive;
    InternalClose();
    fields_.clear();
    fieldIndex_.clear();
    buffer_.clear();
    loaded_.clear();
    hasRecord_ = false;
    bof_ = eof_ = true;
    modified_ = false;
    filterExpr_.reset();
    Fire(AfterClose);
    DataEvent(TDataEvent::deDataSetChange);
}

// Rebuilds everything that is indexed by field number in one go, so that position i means the same
// field in fieldDefs_, fields_, buffer_ and loaded_. The index is keyed by LowerKey, the form
// FindField searches for.
void TDataSet::CreateFields() {
    fields_.clear();
    fieldIndex_.clear();
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        fields_.push_back(std::make_unique<TField>(*this, fieldDefs_[i], i));
        fieldIndex_.emplace(LowerKey(fieldDefs_[i].Name), i);
    }
    buffer_.assign(fields_.size(), Variant::Null());
    loaded_.assign(fields_.size(), 0);
}

TField* TDataSet::FindField(const std::string& name) const {
    // Tables are copied field by field and record by record, each field
    // found by its name: an ASCII name of common length is lower-cased on
    // the stack instead of into a new string.
    constexpr size_t kShortName = 64;
    decltype(fieldIndex_)::const_iterator it;
    bool ascii = name.size() <= kShortName;
    char lowered[kShortName];
    for (size_t i = 0; ascii && i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) ascii = false;
        lowered[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : char(c);
    }
    if (ascii)
        it = fieldIndex_.find(std::string_view(lowered, name.size()));
    else
        it = fieldIndex_.find(LowerKey(name));
    return it == fieldIndex_.end() ? nullptr : fields_[size_t(it->second)].get();
}

TField& TDataSet::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) throw EDatabaseError((Name.empty() ? std::string() : Name + ": ") + "Field '" + name + "' not found");
    return *f;
}

void TDataSet::GetFieldNames(std::vector<std::string>& names) const {
    names.clear();
    if (!fields_.empty()) {
        for (const auto& f : fields_) names.push_back(f->FieldName());
    } else {
        for (const auto& d : fieldDefs_) names.push_back(d.Name);
    }
}

// Only the marks are reset; old values stay in buffer_ until LoadFieldValue overwrites them.
// Clearing recordValuesAsked_ gives LoadRecordValues one new call for the next record.
void TDataSet::ClearBuffer() {
    std::fill(loaded_.begin(), loaded_.end(), 0);
    recordValuesAsked_ = false;
}

// The engine's own restriction counts even with the filter switched off. With it on, a record must
// pass both the OnFilterRecord handler and the parsed expression, where they are set.
bool TDataSet::FilterAccepts() {
    if (!InternalFilterAccepts()) return false;
    if (!filtered_) return true;
    if (OnFilterRecord && !OnFilterRecord(*this)) return false;
    if (filterExpr_) return filterExpr_->Evaluate(*this, FilterOptions);
    return true;
}

// Moves in the given direction until a record passes. If records 2 and 5 of five pass, gmNext from
// 2 reads 3 and 4 and stops on 5. The buffer is cleared before the test because the filter reads
// field values of the new record. gmCurrent gives up after one refusal, since it would read the
// same record forever.
bool TDataSet::FetchFiltered(TGetMode mode) {
    for (;;) {
        if (!InternalGetRecord(mode)) return false;
        ClearBuffer();
        if (FilterAccepts()) return true;
        if (mode == TGetMode::gmCurrent) return false;
    }
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    InternalFirst();
    hasRecord_ = FetchFiltered(TGetMode::gmNext);
    bof_ = true;
    eof_ = !hasRecord_;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    InternalLast();
    hasRecord_ = FetchFiltered(TGetMode::gmPrior);
    eof_ = true;
    bof_ = !hasRecord_;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetChange);
}

// EOF turns up only through a failed fetch: with three records, two calls after First reach the
// last one with EOF still false, and the third call sets it.
void TDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    if (eof_) return;
    Fire(BeforeScroll);
    if (FetchFiltered(TGetMode::gmNext)) {
        bof_ = false;
    } else {
        // Past the end: stay on the last record with EOF set.
        eof_ = true;
        // The engine stands on the crack after the last record, so one step back reads that record
        // again. With a single record, BOF stays set from First and both flags are true.
        hasRecord_ = FetchFiltered(TGetMode::gmPrior);
        if (!hasRecord_) bof_ = true;
    }
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

void TDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (bof_) return;
    Fire(BeforeScroll);
    if (FetchFiltered(TGetMode::gmPrior)) {
        eof_ = false;
    } else {
        bof_ = true;
        hasRecord_ = FetchFiltered(TGetMode::gmNext);
        if (!hasRecord_) eof_ = true;
    }
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

// Counts only steps that reached another record: from the first of three, MoveBy(5) returns 2 and
// ends with EOF set. Negative distances give negative counts.
int TDataSet::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !eof_) {
        Next();
        if (!eof_) ++moved;
        --distance;
    }
    while (distance < 0 && !bof_) {
        Prior();
        if (!bof_) --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::IsEmpty() {
    CheckActive();
    return !hasRecord_ && state_ != TDataSetState::dsInsert;
}

// Goes back without asking the filter and without touching hasRecord_, bof_ or eof_, which are
// left to the caller. An empty bookmark, the mark for no record, gives false, and the counting and
// aside reads then fall back to the start.
bool TDataSet::RestoreTo(const std::string& bookmark) {
    if (!bookmark.empty() && InternalGotoBookmark(bookmark) && InternalGetRecord(TGetMode::gmCurrent)) {
        ClearBuffer();
        return true;
    }
    return false;
}

int TDataSet::RecordCount() {
    if (!Active()) return 0;
    bool viewFiltered = filtered_ && (filterExpr_ || OnFilterRecord);
    if (!viewFiltered) {
        int n = InternalRecordCount();
        if (n >= 0) return n;
    }
    // Count by walking the view, then come back; the buffer of a record being
    // edited is kept aside meanwhile.
    std::vector<Variant> savedBuffer = buffer_;
    std::vector<uint8_t> savedLoaded = loaded_;
    std::string bm = hasRecord_ ? InternalGetBookmark() : std::string();
    int count = 0;
    InternalFirst();
    while (FetchFiltered(TGetMode::gmNext)) ++count;
    if (!RestoreTo(bm)) {
        InternalFirst();
        if (hasRecord_) hasRecord_ = FetchFiltered(TGetMode::gmNext);
    }
    // This must follow RestoreTo, which clears loaded_: with the marks lost, an unsaved edit would
    // be read over from the engine.
    buffer_ = std::move(savedBuffer);
    loaded_ = std::move(savedLoaded);
    return count;
}

// Puts the engine's cursor just before the record at view position first,
// so that the next gmNext reads it. False when there is no such record.
bool TDataSet::PositionAside(int first, int viewCount) {
    const bool viewFiltered = filtered_ && (filterExpr_ || OnFilterRecord);
    if (!viewFiltered) {
        if (InternalGotoRecNo(first + 1)) {
            // On the record itself; step back onto the crack before it so
            // the first fetch reads it.
            if (!InternalGetRecord(TGetMode::gmPrior)) InternalFirst();
            return true;
        }
    }
    // With 100 records and position 90, ten steps back from the end land on 90 and one more on 89,
    // so the next gmNext reads 90; from the front it would take 90 steps. A viewCount of -1 rules
    // this way out.
    if (viewCount >= 0 && viewCount - first < first) {
        // Nearer the end: walk backward from there onto the wanted record.
        InternalLast();
        for (int i = viewCount; i > first; --i)
            if (!FetchFiltered(TGetMode::gmPrior)) return false;
        // Now on the record at position first; one more step back puts the
        // crack before it.
        if (!FetchFiltered(TGetMode::gmPrior)) InternalFirst();
        return true;
    }
    InternalFirst();
    for (int i = 0; i < first; ++i)
        if (!FetchFiltered(TGetMode::gmNext)) return false;
    return true;
}

// Lets visit see up to count records of the view while the user's place is kept; no scroll event
// fires. visit gets the position in the view, counted from 0, and the result is how many records
// it saw.
int TDataSet::ReadRowsAside(int first, int count, const std::function<void(int row)>& visit) {
    if (!Active() || first < 0 || count <= 0) return 0;
    // The user's record and its buffer are kept aside, as in RecordCount.
    std::vector<Variant> savedBuffer = buffer_;
    std::vector<uint8_t> savedLoaded = loaded_;
    const std::string here = hasRecord_ ? InternalGetBookmark() : std::string();
    const bool viewFiltered = filtered_ && (filterExpr_ || OnFilterRecord);
    const int viewCount = viewFiltered ? -1 : InternalRecordCount();
    int visited = 0;
    auto restore = [&] {
        if (!RestoreTo(here)) {
            InternalFirst();
            if (hasRecord_) hasRecord_ = FetchFiltered(TGetMode::gmNext);
        }
        buffer_ = std::move(savedBuffer);
        loaded_ = std::move(savedLoaded);
    };
    try {
        if (PositionAside(first, viewCount)) {
            while (visited < count && FetchFiltered(TGetMode::gmNext)) {
                visit(first + visited);
                ++visited;
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return visited;
}

// Walks the view from its start until the bookmark matches, so the cost grows with the position,
// which counts from 1.
int TDataSet::RecNo() {
    if (!Active() || !hasRecord_ || state_ == TDataSetState::dsInsert) return -1;
    std::vector<Variant> savedBuffer = buffer_;
    std::vector<uint8_t> savedLoaded = loaded_;
    std::string bm = InternalGetBookmark();
    int n = 0, found = -1;
    InternalFirst();
    while (FetchFiltered(TGetMode::gmNext)) {
        ++n;
        if (InternalGetBookmark() == bm) {
            found = n;
            break;
        }
    }
    RestoreTo(bm);
    buffer_ = std::move(savedBuffer);
    loaded_ = std::move(savedLoaded);
    return found;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    First();
    for (int i = 1; i < recNo && !eof_; ++i) Next();
}

void TDataSet::RequireBrowse() {
    CheckActive();
    CheckBrowseMode();
}

void TDataSet::Insert() { StartNewRecord(false); }

void TDataSet::Append() { StartNewRecord(true); }

// A new record starts with every field null; the engine then sets its
// defaults. It is stored by Post: before the current record (Insert) or at
// the end (Append).
void TDataSet::StartNewRecord(bool append) {
    RequireBrowse();
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    Fire(BeforeInsert);
    insertAfter_ = hasRecord_ ? InternalGetBookmark() : std::string();
    appending_ = append;
    InternalInsert();
    std::fill(buffer_.begin(), buffer_.end(), Variant::Null());
    // Marking the null slots as loaded stops LoadFieldValue from filling them out of the record
    // the cursor still stands on.
    std::fill(loaded_.begin(), loaded_.end(), 1);
    state_ = TDataSetState::dsInsert;
    InternalInitRecord();
    // Cleared after the engine's defaults but before OnNewRecord: a record holding only defaults
    // is cancelled by CheckBrowseMode, while a value a handler assigns through SetFieldValueAt
    // makes it count as changed.
    modified_ = false;
    Fire(OnNewRecord);
    Fire(AfterInsert);
    DataEvent(TDataEvent::deDataSetChange);
}

// Runs op until it succeeds or the handler gives up. Without a handler, or with daFail, the
// database error goes on to the caller; daAbort raises EAbort instead; another action runs op
// again. Exceptions that are not EDatabaseError pass straight through.
template <typename Op>
void TDataSet::CheckOperation(Op op, ErrorEvent& handler) {
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            if (handler) handler(*this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw EAbort();
        }
    }
}

void TDataSet::Edit() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    CheckActive();
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    if (!hasRecord_) {
        // An empty dataset has nothing to edit: a new record is started.
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // Every slot is filled before the edit starts, since an engine may store all fields and not
    // just the changed ones, as TClientDataSet does. The second pass reads only slots that
    // InternalEdit may have marked unloaded; loaded ones are kept.
    for (size_t i = 0; i < fields_.size(); ++i) LoadedFieldValue(int(i));
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    for (size_t i = 0; i < fields_.size(); ++i) LoadedFieldValue(int(i));
    state_ = TDataSetState::dsEdit;
    modified_ = false;
    Fire(AfterEdit);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckRequiredFields() {
    for (const auto& f : fields_) {
        if (f->Required && !f->ReadOnly && f->IsNull())
            throw EDatabaseError(FormatMessage1("Feld '%s' muss einen Wert haben", f->DisplayName()));
    }
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    Fire(BeforePost);
    CheckOperation(
        [this] {
            // The check runs inside the operation, so OnPostError hears of a missing value and a
            // retry checks again. If the error goes on, state_ and buffer_ keep the edit.
            CheckRequiredFields();
            InternalPost();
        },
        OnPostError);
    // The engine leaves its cursor on the stored record. When that record
    // no longer passes the filter it leaves the view, and the record that
    // followed it moves into its place.
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    hasRecord_ = true;
    bof_ = eof_ = false;
    ClearBuffer();
    if (filtered_ && !FilterAccepts()) {
        if (!FetchFiltered(TGetMode::gmNext)) {
            hasRecord_ = FetchFiltered(TGetMode::gmPrior);
            eof_ = true;
            bof_ = !hasRecord_;
        }
    }
    Fire(AfterPost);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    Fire(BeforeCancel);
    bool inserting = state_ == TDataSetState::dsInsert;
    InternalCancel();
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    if (inserting) {
        // RestoreTo leaves bof_ and eof_ as they were before the insert; only when there was no
        // record, or it is gone, does the view start over.
        if (!RestoreTo(insertAfter_)) {
            InternalFirst();
            hasRecord_ = FetchFiltered(TGetMode::gmNext);
            bof_ = true;
            eof_ = !hasRecord_;
        }
    } else if (!FetchFiltered(TGetMode::gmCurrent)) {
        InternalFirst();
        hasRecord_ = FetchFiltered(TGetMode::gmNext);
        bof_ = true;
        eof_ = !hasRecord_;
    }
    ClearBuffer();
    Fire(AfterCancel);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (!hasRecord_) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    if (state_ == TDataSetState::dsEdit) InternalCancel();
    state_ = TDataSetState::dsBrowse;
    Fire(BeforeDelete);
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    // The engine leaves its cursor on the crack before the following record.
    if (FetchFiltered(TGetMode::gmNext)) {
        eof_ = false;
        hasRecord_ = true;
    } else {
        // Of A, B and C, deleting B shows C; deleting C finds nothing ahead and steps back to B
        // with EOF set.
        hasRecord_ = FetchFiltered(TGetMode::gmPrior);
        eof_ = true;
        bof_ = !hasRecord_;
    }
    modified_ = false;
    Fire(AfterDelete);
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    InternalRefresh();
    if (hasRecord_ && !FetchFiltered(TGetMode::gmCurrent)) {
        InternalFirst();
        hasRecord_ = FetchFiltered(TGetMode::gmNext);
        bof_ = true;
        eof_ = !hasRecord_;
    }
    ClearBuffer();
    DataEvent(TDataEvent::deDataSetChange);
}

// Settles a pending edit before the caller moves: a changed record is posted, an untouched one
// cancelled. When Post throws, the error also stops the caller, and the user stays on the record
// with the edit open.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

std::string TDataSet::GetBookmark() {
    if (!Active() || !hasRecord_ || state_ == TDataSetState::dsInsert) return "";
    return InternalGetBookmark();
}

void TDataSet::GotoBookmark(const std::string& bookmark) {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    if (!RestoreTo(bookmark)) throw EDatabaseError("Record not found");
    hasRecord_ = true;
    // Both flags are false even on the first or last record; the next failed fetch finds the edge.
    bof_ = eof_ = false;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetChange);
}

bool TDataSet::BookmarkValid(const std::string& bookmark) {
    if (!Active() || bookmark.empty()) return false;
    std::string here = hasRecord_ ? InternalGetBookmark() : std::string();
    bool ok = InternalGotoBookmark(bookmark) && InternalGetRecord(TGetMode::gmCurrent);
    if (!RestoreTo(here)) {
        InternalFirst();
        if (hasRecord_) hasRecord_ = FetchFiltered(TGetMode::gmNext);
    }
    ClearBuffer();
    return ok;
}

namespace {

bool LocateMatch(TField& f, const Variant& key, unsigned options) {
    Variant v = f.Value();
    if (key.IsClear()) return v.IsClear();
    if (v.IsClear()) return false;
    if (IsStringType(f.DataType()) || IsMemoType(f.DataType())) {
        std::string a = v.AsString(), b = key.AsString();
        if (options & loCaseInsensitive) {
            a = AnsiLowerCase(a);
            b = AnsiLowerCase(b);
        }
        // Only the start is compared: key "Ham" matches "Hamburg" but not "Ha".
        if (options & loPartialKey) return a.compare(0, b.size(), b) == 0;
        return a == b;
    }
    try {
        // The key takes the field's type first; one that cannot be converted is no match rather
        // than an error.
        return Variant::Compare(v, TField::Coerce(f.DataType(), key, f.FieldName())) == 0;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, unsigned options) {
    CheckActive();
    CheckBrowseMode();
    std::vector<TField*> keys;
    for (const std::string& name : SplitFieldList(keyFields)) keys.push_back(&FieldByName(name));
    std::vector<Variant> values;
    if (keys.size() == 1 && !keyValues.IsArray()) {
        values.push_back(keyValues);
    } else if (keyValues.IsArray()) {
        values = keyValues.AsArray();
    } else {
        values.push_back(keyValues);
    }
    if (values.size() != keys.size()) throw EDatabaseError("Number of key values does not match the key fields");
    std::string here = hasRecord_ ? InternalGetBookmark() : std::string();
    DisableControls();
    bool found = false;
    try {
        InternalFirst();
        while (!found && FetchFiltered(TGetMode::gmNext)) {
            found = true;
            for (size_t i = 0; i < keys.size() && found; ++i) found = LocateMatch(*keys[i], values[i], options);
        }
    } catch (...) {
        RestoreTo(here);
        EnableControls();
        throw;
    }
    if (found) {
        hasRecord_ = true;
        bof_ = eof_ = false;
        Fire(AfterScroll);
        // Makes EnableControls below send one change event, unless an outer DisableControls still
        // holds events back.
        pendingChange_ = true;
    } else if (!RestoreTo(here)) {
        InternalFirst();
        hasRecord_ = FetchFiltered(TGetMode::gmNext);
    }
    EnableControls();
    return found;
}

void TDataSet::SetFilter(const std::string& text) {
    std::unique_ptr<FilterExpression> expr;
    // Parsing comes before anything is stored, so a faulty text throws and leaves the old filter
    // in force. While closed or unfiltered the text is just kept, and Open or SetFiltered parses
    // it.
    if (Active() && filtered_ && !text.empty()) expr = FilterExpression::Parse(text);
    filterText_ = text;
    filterExpr_ = std::move(expr);
    if (Active() && filtered_) First();
}

void TDataSet::SetFiltered(bool on) {
    if (on == filtered_) return;
    if (Active() && on && !filterText_.empty()) filterExpr_ = FilterExpression::Parse(filterText_);
    filtered_ = on;
    if (!on) filterExpr_.reset();
    if (Active()) First();
}

void TDataSet::EnableControls() {
    if (disableCount_ > 0) --disableCount_;
    if (disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::AddObserver(TDataSetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDataSet::RemoveObserver(TDataSetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TDataSet::NotifyObservers(TDataEvent event) {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    // The loop runs over a copy, since an observer may add or remove entries while it is called.
    for (TDataSetObserver* o : std::vector<TDataSetObserver*>(observers_)) o->DataSetEvent(*this, event);
}

Variant TDataSet::GetFieldValue(int index) { return LoadedFieldValue(index); }

// Fills a slot on first use and returns it from then on without asking the engine. The first
// missing value of a record lets LoadRecordValues fill many slots at once; a slot it left unloaded
// is fetched alone. A missing or empty value is kept as null and marked loaded, so it is not asked
// for again. An index outside the buffer, also a negative one after the cast, gives a shared null.
const Variant& TDataSet::LoadFieldValue(int index) {
    static const Variant kNull = Variant::Null();
    size_t i = size_t(index);
    if (i >= buffer_.size()) return kNull;
    if (!loaded_[i]) {
        const bool onRecord = state_ != TDataSetState::dsInactive && hasRecord_;
        if (onRecord && !recordValuesAsked_) {
            recordValuesAsked_ = true;
            LoadRecordValues(buffer_.data(), loaded_.data(), int(buffer_.size()));
            if (loaded_[i]) return buffer_[i];
        }
        Variant& slot = buffer_[i];
        const bool present = onRecord && GetFieldDataInPlace(index, slot);
        if (!present || slot.IsEmpty()) slot = Variant::Null();
        loaded_[i] = 1;
    }
    return buffer_[i];
}

void TDataSet::LoadRecordValues(Variant*, uint8_t*, int) {}

bool TDataSet::GetFieldDataInPlace(int index, Variant& value) {
    // The new variant keeps the previous record's value from showing through when GetFieldData
    // leaves it untouched.
    Variant fresh;
    const bool present = GetFieldData(index, fresh);
    value = std::move(fresh);
    return present;
}

void TDataSet::SetFieldValueAt(int index, const Variant& value) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    TField& f = Fields(index);
    if (f.ReadOnly) throw EDatabaseError("Field '" + f.DisplayName() + "' cannot be modified");
    // A value that cannot be converted throws here, before the record counts as modified and
    // before OnChange.
    TField::CoerceInto(f.DataType(), value, f.FieldName(), buffer_[size_t(index)]);
    loaded_[size_t(index)] = 1;
    modified_ = true;
    if (f.OnChange) f.OnChange(f);
    DataEvent(TDataEvent::deFieldChange);
}

// Throws on a bad index, where LoadFieldValue would give null and an engine could store that null
// unnoticed.
const Variant& TDataSet::BufferValue(int index) {
    if (size_t(index) >= buffer_.size()) throw std::out_of_range("field index out of range");
    return LoadedFieldValue(index);
}

// Sets a value without asking for an edit state or ReadOnly and without events. modified_ stays as
// it is, so a value set this way does not make CheckBrowseMode post the record.
void TDataSet::SetBufferValue(int index, const Variant& value) {
    TField& f = Fields(index);
    buffer_.at(size_t(index)) = TField::Coerce(f.DataType(), value, f.FieldName());
    loaded_[size_t(index)] = 1;
}

}  // namespace traxel
