// AlterTable: the open table is rewritten with its current field and
// primary index definitions, then opened again.
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrResultCodes.h"
#include "tsr/restructure/TsrRestructureTable.h"

namespace traxel {

namespace {

constexpr int kAutoIncSizeOrPrecision = 1;

// The stored type code of a dataset type; 0 for none.
uint8_t TypeCodeOf(TTsrDataType t) {
    switch (t) {
        case TTsrDataType::dtString: return tsrcode::String;
        case TTsrDataType::dtSmallInt: return tsrcode::SmallInt;
        case TTsrDataType::dtFloat: return tsrcode::Float;
        case TTsrDataType::dtByte: return tsrcode::Byte;
        case TTsrDataType::dtBoolean: return tsrcode::Boolean;
        case TTsrDataType::dtDate: return tsrcode::Date;
        case TTsrDataType::dtMemo: return tsrcode::Memo;
        case TTsrDataType::dtEnum: return tsrcode::Enum;
        case TTsrDataType::dtAutoInc: return tsrcode::AutoInc;
        case TTsrDataType::dtLink: return tsrcode::Link;
        case TTsrDataType::dtBlob: return tsrcode::Blob;
        case TTsrDataType::dtRelation: return tsrcode::Relation;
        case TTsrDataType::dtTime: return tsrcode::Time;
        case TTsrDataType::dtInteger: return tsrcode::Integer;
        case TTsrDataType::dtDateTime: return tsrcode::DateTime;
        case TTsrDataType::dtWideString: return tsrcode::WideString;
        case TTsrDataType::dtWideMemo: return tsrcode::WideMemo;
        case TTsrDataType::dtLargeInt: return tsrcode::LargeInt;
        case TTsrDataType::dtGuid: return tsrcode::Guid;
        default: return 0;
    }
}

// Translates one dataset definition into the engine's form. SourceColumn carries the definition's
// column number, and only a number above 0 lets the stored type code survive. Size and precision
// follow the resulting code, so a column changed from string to integer does not bring its old
// Size along.
TTsrRestructureField FieldOf(const TTsrFieldDef& d) {
    TTsrRestructureField f;
    f.SourceColumn = d.ColumnNumber;
    f.Name = d.Name;
    // A definition whose type was changed takes the code of its new type;
    // an unchanged one keeps its stored code (code 0 stays 0).
    f.TypeCode = d.ColumnNumber > 0 && DataTypeOfCode(d.TypeCode) == d.DataTypeTsr ? d.TypeCode
                                                                                   : TypeCodeOf(d.DataTypeTsr);
    if (!d.CalcExpression.empty()) f.Flags |= tsrflag::Calculated;
    // The flag has the opposite sense of Required: it is set when the field may stay empty.
    if (!d.Required) f.Flags |= tsrflag::NullAllowed;
    if (d.IsSpecial) f.Flags |= tsrflag::OldIndicatorMark;
    f.CalcText = d.CalcExpression;
    f.Specification = d.Specification;
    // The switch runs on the code chosen above. Types without a case keep the default
    // SizeOrPrecision of the request field.
    switch (f.TypeCode) {
        case tsrcode::String: case tsrcode::WideString: f.SizeOrPrecision = d.Size; break;
        case tsrcode::Float: case tsrcode::Time: f.SizeOrPrecision = d.Precision; break;
        case tsrcode::AutoInc: f.SizeOrPrecision = kAutoIncSizeOrPrecision; break;
        default: break;
    }
    return f;
}

// Definitions refused before the table is touched.
void CheckField(const TTsrRestructureField& f) {
    if (f.TypeCode == tsrcode::Enum && f.Specification.empty())
        throw EDatabaseError("Enumeration field must specify enumeration values in Specification property.");
    if ((f.TypeCode == tsrcode::Link || f.TypeCode == tsrcode::Relation) && f.Specification.empty())
        throw EDatabaseError("Link and relation fields must specify linked table in Specification property.");
    if (f.TypeCode == tsrcode::Char || f.TypeCode == tsrcode::Unused14 || f.TypeCode == tsrcode::Unused15 ||
        f.TypeCode > tsrcode::MaxCode)
        throw EDatabaseError("Data type of field " + f.Name + " is not available with Tessera tables.");
}

}  // namespace

// Everything up to the sole-use lock happens while the table is still open, so a refused
// definition, a read-only table or a table in use by others ends the call before anything is
// closed. The request holds its own field and key entries for use after the close.
void TTsrTable::AlterTable() {
    CheckActive();
    TTsrRestructureRequest request;
    // The request takes the bare name: "Kunden.dat" becomes "Kunden".
    request.TableName = ChangeFileExt(DataFileName(), "");
    request.TableLevel = TableLevel;
    request.LangDriver = LangDriver;
    request.Capacity = Capacity;
    for (const TTsrFieldDef& d : fieldDefsTsr_) {
        request.Fields.push_back(FieldOf(d));
        CheckField(request.Fields.back());
    }
    for (const TIndexDef& ix : IndexDefs())
        if (ix.Options & ixPrimary) request.Keys.push_back({ix.Name, ix.Fields, true});
    request.Constraints = Constraints;
    request.ForeignKeys = ForeignKeyDefs;

    TTsrDatabase& db = *openDb_;
    const std::string context = "Altering table " + TableName;
    if (openedReadOnly_) {
        // The reason must be stored before raising, because RaiseEngineError takes the reason text
        // and code from the last error.
        db.LastError().SetLastReason(tsr_reason::NoRestructureRight, TableName);
        RaiseEngineError(db.LastError(), context, -tsr_reason::NoRestructureRight);
    }
    TTsrRestructureProgress progress;
    if (OnProgress)
        progress = [this](int32_t done, int32_t total) {
            // The product is widened to 64 bits first: 30,000,000 records times 100 is
            // 3,000,000,000, more than an int32_t holds. 50 of 200 gives 25, and a total of 0
            // reports 100 instead of dividing by zero.
            OnProgress(*this, total > 0 ? int(int64_t(done) * 100 / total) : 100);
            return true;
        };
    if (lockUse_) {
        // The table's files are replaced: nobody else may have it open.
        try {
            lockUse_->BeginSoleUse();
        } catch (const ETsrEngine& e) {
            RaiseFromEngine(context, e);
        }
    }
    // The registration in the lock file stays through the close and the
    // reopen, so no other connection slips in between.
    keepLockUse_ = true;
    try {
        RestructureAndReopen(db, request, progress);
    } catch (...) {
        EndRestructureLock();
        throw;
    }
    EndRestructureLock();
}

// Runs after success and failure alike. The keep flag is cleared first, so that a later close is
// an ordinary one again.
void TTsrTable::EndRestructureLock() {
    keepLockUse_ = false;
    if (!lockUse_) return;
    try {
        lockUse_->EndSoleUse();
    } catch (const Exception&) {
        // Unregistering frees the lock all the same.
    }
    // When the reopen failed, the table is closed but its registration was kept, so it has to be
    // given up here.
    if (!Active()) ReleaseLockFile();
}

// A failed rewrite is only noted in failure at first, so that the table can be reopened before the
// error is raised.
void TTsrTable::RestructureAndReopen(TTsrDatabase& db, const TTsrRestructureRequest& request,
                                     const TTsrRestructureProgress& progress) {
    const std::string context = "Altering table " + TableName;
    Close();
    int16_t failure = 0;
    try {
        RestructureTable(db.FileSystem(), DataFileName(), db.Folder(), Password, request, progress);
    } catch (const ETsrEngine& e) {
        db.LastError().SetFromEngine(e);
        // The result code is the negated reason: 104 becomes -104. Zero is kept for success.
        failure = int16_t(-e.Reason);
    } catch (const Exception& e) {
        db.LastError().SetLastReason(tsr_reason::CannotOpenFile, e.Message());
        failure = tsr_result::RestructureFailed;
    }
    if (failure != 0) {
        // The old table is still in place: open it again, then report.
        const TTsrLastError kept = db.LastError();
        // Opening may overwrite the last error, hence the copy. If this open fails too, its
        // exception is dropped, the table stays closed and the caller still gets the restructure's
        // error.
        try {
            Open();
        } catch (const Exception&) {
        }
        db.LastError() = kept;
        RaiseEngineError(db.LastError(), context, failure);
    }
    // An exception from this open reaches AlterTable's handler, which ends the sole use and passes
    // it on.
    Open();
}

}  // namespace traxel
