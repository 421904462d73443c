#pragma once
// The dataset framework: a record cursor with one current record buffer over
// an engine's own cursor. Navigation, editing states, the required-field
// check, error events with fail/abort/retry, bookmarks, Locate, filters and
// control notifications live here; engines implement the protected hooks.
//
// BOF/EOF follow the classic rules: First sets BOF, Last sets EOF, a Next on
// the last record sets EOF and stays on it, a Prior on the first record sets
// BOF and stays on it; an empty dataset is at BOF and EOF at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"
#include "platform/TField.h"
#include "platform/FieldDefs.h"
#include "platform/Variant.h"

namespace traxel {

class FilterExpression;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TDataAction { daFail, daAbort, daRetry };
enum TFilterOption : unsigned { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
enum class TGetMode { gmCurrent, gmNext, gmPrior };
// What changed, for attached controls.
enum class TDataEvent { deDataSetChange, deRecordChange, deDataSetScroll, deUpdateState, deFieldChange };

// Attached controls (a grid model, a navigator) follow the dataset through
// this interface. While controls are disabled no notification is sent; the
// EnableControls that ends the disabling sends one deDataSetChange.
class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    virtual void DataSetEvent(class TDataSet& dataSet, TDataEvent event) = 0;
};

class TDataSet {
public:
    using NotifyEvent = std::function<void(TDataSet&)>;
    using ErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;  // the component name
    virtual std::string ClassName() const = 0;

    // --- state ---
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    void Open();
    void Close();

    // --- navigation ---
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty();
    // Number of records (of the filtered view when a filter is on).
    virtual int RecordCount();
    // 1-based position of the current record, -1 when unknown.
    virtual int RecNo();
    virtual void SetRecNo(int recNo);

    // --- editing ---
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Posts pending changes (browse mode afterwards).
    void CheckBrowseMode();
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return Active(); }

    // --- fields ---
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    int FieldCount() const { return int(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(size_t(index)); }
    // Case-insensitive; hash lookup, so per-record lookups by name stay cheap.
    TField* FindField(const std::string& name) const;
    TField& FieldByName(const std::string& name) const;  // EDatabaseError when absent
    void GetFieldNames(std::vector<std::string>& names) const;
    Variant FieldValue(const std::string& name) const { return FieldByName(name).Value(); }
    void SetFieldValue(const std::string& name, const Variant& v) { FieldByName(name).SetValue(v); }

    // --- bookmarks and search ---
    // A bookmark is text that identifies the current record; empty when
    // there is none.
    std::string GetBookmark();
    void GotoBookmark(const std::string& bookmark);
    bool BookmarkValid(const std::string& bookmark);
    // keyFields separated by ";", keyValues a single value or an array of
    // values; exact and case-sensitive unless options say otherwise.
    bool Locate(const std::string& keyFields, const Variant& keyValues, unsigned options = 0);

    // --- reading rows aside ---
    // Visits the records at the 0-based positions first .. first + count - 1
    // of the view (the filter applied): during visit(row) the fields read
    // that record. The current record, the state, the edit buffer (also of
    // a record being edited or inserted) and Bof/Eof stay exactly as they
    // were and no control is notified, so a grid can fill its rows in chunks
    // without moving the user's record.
    // Returns the number of records visited (fewer at the end of the view).
    // The record is found through the engine's record numbers when it has
    // them and the view is not filtered, otherwise by walking from the
    // nearer end of the view.
    int ReadRowsAside(int first, int count, const std::function<void(int row)>& visit);
    // The bookmark of the record being visited, inside ReadRowsAside.
    std::string VisitedBookmark() { return InternalGetBookmark(); }

    // --- filter ---
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    unsigned FilterOptions = 0;
    std::function<bool(TDataSet&)> OnFilterRecord;

    // --- attached controls ---
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);

    // --- events ---
    NotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
        AfterScroll, OnNewRecord;
    ErrorEvent OnEditError, OnPostError, OnDeleteError;

    // --- used by TField ---
    Variant GetFieldValue(int index);
    // The buffered value itself, loaded from the engine on first use; the
    // reference holds until the buffer changes (copy it to keep it).
    const Variant& LoadedFieldValue(int index) {
        // A value already in the buffer is handed out at once (a table copy
        // reads every field of every record through here).
        const size_t i = size_t(index);
        if (i < loaded_.size() && loaded_[i]) return buffer_[i];
        return LoadFieldValue(index);
    }
    void SetFieldValueAt(int index, const Variant& value);

protected:
    // Engine hooks. InternalOpen opens the cursor and fills FieldDefs; the
    // framework then creates the fields and moves to the first record.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Positions the cursor on the crack before the first / after the last record.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // gmNext/gmPrior move the cursor one record and return whether there was
    // one (when not, the cursor is on the crack beyond the end); gmCurrent
    // re-reads the current record and returns whether it still exists.
    virtual bool InternalGetRecord(TGetMode mode) = 0;
    // The current record's value of field index (0-based); false for null.
    virtual bool GetFieldData(int index, Variant& value) = 0;
    // The same, with `value` holding what the field held for the record
    // before (or null): an engine may refill it in place, so that a text
    // keeps its storage from record to record. By default GetFieldData
    // fills a fresh value.
    virtual bool GetFieldDataInPlace(int index, Variant& value);
    // Called once per record, when its first value is asked for: the engine
    // may fill every value it can give at once (a whole record decoded in
    // one pass) into values[i] for each i whose loaded[i] is 0, setting
    // loaded[i] to 1 (a null as Variant::Null()). Values it leaves are
    // asked for one by one. By default none is filled.
    virtual void LoadRecordValues(Variant* values, uint8_t* loaded, int count);
    // A new record: the buffer starts with every field null; engines set
    // their defaults here with SetBufferValue.
    virtual void InternalInitRecord() {}
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    // Stores the buffer (insert: append = true when appended at the end).
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual std::string InternalGetBookmark() = 0;
    // Positions the cursor on the bookmarked record; false when it is gone.
    virtual bool InternalGotoBookmark(const std::string& bookmark) = 0;
    // Number of records of the engine, unfiltered; -1 when it cannot tell.
    virtual int InternalRecordCount() { return -1; }
    // Whether a record read by the cursor passes the engine's own filter
    // handling; the framework's filter text is applied on top of this.
    virtual bool InternalFilterAccepts() { return true; }
    // Positions the cursor on the record at the 1-based position recNo of
    // the engine's (unfiltered) order in one step; false when the engine
    // cannot do that or there is no such record (the framework then walks).
    virtual bool InternalGotoRecNo(int /*recNo*/) { return false; }

    // Buffer access for engines while posting and initialising.
    const Variant& BufferValue(int index);
    void SetBufferValue(int index, const Variant& value);
    bool IsInserting() const { return state_ == TDataSetState::dsInsert; }
    bool IsAppending() const { return appending_; }
    // Creates the field objects from FieldDefs (called after InternalOpen).
    virtual void CreateFields();
    // Inline up to the test, as every step of the cursor calls them: a
    // dataset nobody watches (a table copy's source) and an open one go on
    // at once.
    void DataEvent(TDataEvent event) {
        if (disableCount_ > 0 || !observers_.empty()) NotifyObservers(event);
    }
    void ClearBuffer();
    void CheckActive() const {
        if (!Active()) ThrowInactive();
    }

private:
    void NotifyObservers(TDataEvent event);
    [[noreturn]] static void ThrowInactive();
    const Variant& LoadFieldValue(int index);
    bool FilterAccepts();
    bool FetchFiltered(TGetMode mode);
    bool RestoreTo(const std::string& bookmark);
    bool PositionAside(int first, int viewCount);
    void RequireBrowse();
    void StartNewRecord(bool append);
    void CheckRequiredFields();
    template <typename Op>
    void CheckOperation(Op op, ErrorEvent& handler);
    void Fire(NotifyEvent& e) {
        if (e) e(*this);
    }

    TFieldDefs fieldDefs_;
    TIndexDefs indexDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    // Lower-cased field name -> index; looked up by a view of the key, so
    // a lookup needs no string of its own.
    struct NameKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct NameKeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    std::unordered_map<std::string, int, NameKeyHash, NameKeyEqual> fieldIndex_;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool bof_ = true, eof_ = true;
    bool hasRecord_ = false;
    bool modified_ = false;
    bool appending_ = false;
    std::string insertAfter_;  // bookmark to return to when an insert is cancelled
    std::vector<Variant> buffer_;
    std::vector<uint8_t> loaded_;
    bool recordValuesAsked_ = false;  // LoadRecordValues ran for this record
    std::string filterText_;
    bool filtered_ = false;
    std::unique_ptr<FilterExpression> filterExpr_;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    std::vector<TDataSetObserver*> observers_;
};

// The field's buffered value, inline where the dataset is known.
inline const Variant& TField::LoadedValue() const { return dataSet_->LoadedFieldValue(index_); }

}  // namespace traxel
