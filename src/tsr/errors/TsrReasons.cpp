/*
 * Turns the engine's reason numbers into readable messages. The texts are written down as a list
 * of number and format pairs, which the first lookup spreads into an array indexed by number.
 * ReasonFormat checks the range and reads that array, and ReasonText puts an object's name into
 * the format it gets back; the ETsrEngine constructor without a message relies on this path. The
 * list and the array are the only shared data, and neither changes once built, so lookups need no
 * lock.
 */
#include "tsr/errors/TsrReasons.h"

#include <array>
#include <iterator>

#include "platform/Exception.h"

namespace traxel {

namespace {
// One row of the list below, pairing a number with its format. Because each row names its number,
// the list needs no filler rows for numbers without a text, and the order of the rows has no
// effect on lookups. A row can be added anywhere as long as its number is not already listed.
struct ReasonEntry {
    // Becomes an array index in ReasonTable, so it has to be the positive number from tsr_reason.
    // The negated form in which a session stores its last reason must not be used here.
    int16_t reason;
    // Points to a string literal, which lives as long as the program. That is why the pointer can
    // be copied into the lookup array without copying characters and why nothing ever frees it.
    const char* text;
};

// A format has at most one "%s", since ReasonText has a single name to fill it with. Quotation
// marks around the placeholder belong to the format, so callers pass the bare name: IndexNotFound
// with Orders reads Index "Orders" not found. After a colon the placeholder takes a detail
// instead, as in "Type mismatch: %s", and PlainText consists of the placeholder alone, so the name
// becomes the whole message. Formats such as "Record not found" have no place for the name; an
// ETsrEngine still carries it in its Name field.
constexpr ReasonEntry kReasonTexts[] = {
    {tsr_reason::CannotOpenFile, "Cannot open file \"%s\""},
    {tsr_reason::ReadFileError, "Error while reading from file \"%s\""},
    {tsr_reason::WriteFileError, "Error while writing to file \"%s\""},
    {tsr_reason::CannotInsertIntoIndex, "Cannot insert into index \"%s\""},
    {tsr_reason::CannotDeleteFromIndex, "Cannot delete from index \"%s\""},
    {tsr_reason::IndexNotFound, "Index \"%s\" not found"},
    {tsr_reason::InvalidSearchCondition, "The search-condition is invalid: %s"},
    {tsr_reason::ImportError, "Import error"},
    {tsr_reason::OutputFormatError, "Error in output format"},
    {tsr_reason::CloseFileError, "Error while closing file \"%s\""},
    {tsr_reason::IndexDataTooLarge, "Index data too large"},
    {tsr_reason::OpenIndexError, "Error while opening index \"%s\""},
    {tsr_reason::IndexDoesNotMatchTable, "Index \"%s\" does not match table"},
    {tsr_reason::NotADataField, "\"%s\" is not a data field"},
    {tsr_reason::CannotLinkDatabases, "Cannot link tables in different databases"},
    {tsr_reason::InvalidTextFileHandle, "Invalid text file handle"},
    {tsr_reason::RecordNotFound, "Record not found"},
    {tsr_reason::ModuleNotFound, "Module \"%s\" not found. (If this is a call to ExcecMacro, please replace it with a direct call, since ExecMacro is not recommended. Read the online-help on ExecMacro)"},
    {tsr_reason::IndexFileExists, "Index file \"%s\" already exists"},
    {tsr_reason::IndexAlreadyOpen, "Index \"%s\" already open"},
    {tsr_reason::SyntaxError, "Syntax error"},
    {tsr_reason::InvalidFileName, "Invalid file name"},
    {tsr_reason::InconsistentIndex, "Inconsistent definition for index \"%s\""},
    {tsr_reason::WrongProgramVersion, "Wrong program file version"},
    {tsr_reason::NotUnique, "Records must be unique with respect to \"%s\""},
    {tsr_reason::CannotOpenMemoFile, "Cannot open memo file \"%s\""},
    {tsr_reason::MemoBlobNotAllowed, "Memo and blob fields not allowed"},
    {tsr_reason::WriteMemoError, "Error while writing to memo file"},
    {tsr_reason::PermissionDenied, "Permission to perform this operation not granted"},
    {tsr_reason::TableAlreadyOpen, "A table named \"%s\" is already open"},
    {tsr_reason::InvalidTableAccess, "\"%s\" is not a valid access for the table"},
    {tsr_reason::FileNotFoundOrDenied, "File not found or access denied: \"%s\""},
    {tsr_reason::InvalidCredentials, "The supplied user credentials are invalid"},
    {tsr_reason::ExpressionIncomplete, "Expression not complete"},
    {tsr_reason::OperatorNotAllowed, "Operator not allowed for operand: %s"},
    {tsr_reason::ValueOutOfRange, "The value is outside the allowed range"},
    {tsr_reason::TypeMismatch, "Type mismatch: %s"},
    {tsr_reason::TokenNotAllowed, "The token \"%s\" is not allowed here"},
    {tsr_reason::InvalidNumber, "\"%s\" is not a valid number"},
    {tsr_reason::NullNotAccepted, "\"%s\" does not accept NULL values"},
    {tsr_reason::LogicalOperandMissing, "Logical operand missing"},
    {tsr_reason::InvalidParameter, "Parameter \"%s\" has an invalid value"},
    {tsr_reason::UnknownIdentifier, "Unknown identifier \"%s\""},
    {tsr_reason::ArrayExpected, "Array variable expected"},
    {tsr_reason::UnknownError, "Unknown error: %s"},
    {tsr_reason::TooManyVariables, "Too many variables"},
    {tsr_reason::EqualsMissing, "'=' missing"},
    {tsr_reason::NumberExpected, "Number expected"},
    {tsr_reason::TokenExpected, "\"%s\" expected"},
    {tsr_reason::ColumnCountMismatch, "The number of columns given does not fit"},
    {tsr_reason::InvalidTableName, "Invalid table name or number"},
    {tsr_reason::TooManyColumns, "Number of columns exceeds 1000 or total record size larger than 32 KB"},
    {tsr_reason::ExpressionTooComplex, "The expression too long or contains too many nested levels"},
    {tsr_reason::TooManyIndexLevels, "Hierarchical index has too many levels (maximum is 10 and 256 for level 3 and level 4 tables respectively)"},
    {tsr_reason::NoRecordIdColumn, "Table has no record id column"},
    {tsr_reason::LinkTableNotFound, "Table not found for L(NAME) or R(NAME)"},
    {tsr_reason::NoRestructureRight, "Right for restructuring the table is missing"},
    {tsr_reason::TooManyIndexes, "Number of indexes per table exceeds the maximum"},
    {tsr_reason::EmptySelection, "Selection is empty"},
    {tsr_reason::MissingFormula, "Missing formula"},
    {tsr_reason::InvalidRangeConstraint, "Invalid range constraint"},
    {tsr_reason::DuplicateIdentifier, "Duplicate identifier \"%s\""},
    {tsr_reason::TableFileExists, "Table file \"%s\" already exists"},
    {tsr_reason::TooManyLinkFields, "Table may have up to 9 indexed link fields"},
    {tsr_reason::TooManyDigits, "Up to 15 digits allowed"},
    {tsr_reason::ExpressionTooLong, "Expressions and statements must must not exceed 255 characters"},
    {tsr_reason::MultipleAutoInc, "More than one auto increment field"},
    {tsr_reason::NotEnoughPlaceHolders, "Not enough place holders"},
    {tsr_reason::TooManyPlaceHolders, "Too many place holders"},
    {tsr_reason::RightMarginTooSmall, "Right margin too small"},
    {tsr_reason::MultipleStandardIndexes, "More than one standard indexes"},
    {tsr_reason::ValueExceedsRange, "The value exceeds the allowed range"},
    {tsr_reason::CommandNotAllowed, "The command \"%s\" must not be used here"},
    {tsr_reason::DataFieldNotFound, "Data field not found: %s"},
    {tsr_reason::NoStandardIndex, "No standard index defined"},
    {tsr_reason::DefinitionMissing, "Definition missing"},
    {tsr_reason::ReportBandOrder, "Report bands have to follow the sequence prologue, header, footer, group, data, epilogue and the module type (report, letter, class) must be found in the first line"},
    {tsr_reason::InvalidAccess, "Invalid access"},
    {tsr_reason::TableNotFound, "Table \"%s\" not found"},
    {tsr_reason::VariableExpected, "Variable expected"},
    {tsr_reason::WriteIndexError, "Error while writing to index"},
    {tsr_reason::ReadIndexError, "Error while reading from index \"%s\""},
    {tsr_reason::SubreportEndMissing, "End of subreport not found"},
    {tsr_reason::KeywordNotAllowed, "Keyword not allowed in current area"},
    {tsr_reason::TooManyTables, "Cannot open more than 255 tables per session"},
    {tsr_reason::IndexCorrupt, "Index \"%s\" is corrupt and must be deleted"},
    {tsr_reason::BlockNotTerminated, "The block \"%s\" is not terminated correctly"},
    {tsr_reason::InvalidIndexSpecification, "Invalid index specification \"%s\""},
    {tsr_reason::NotEnoughMemory, "Not enough memory"},
    {tsr_reason::LocalProcedures, "Local procedures not permitted"},
    {tsr_reason::EndprocExpected, "\"endproc\" expected"},
    {tsr_reason::TableInUse, "Table \"%s\" is still in use by this or another another application"},
    {tsr_reason::TableLocked, "Table is locked by another session"},
    {tsr_reason::RecordBeingEdited, "Record is being edited by another user"},
    {tsr_reason::LoginError, "Error in login"},
    {tsr_reason::InvalidConnectionId, "Invalid connection id"},
    {tsr_reason::Timeout, "Timeout"},
    {tsr_reason::NetworkError, "Unknown network error"},
    {tsr_reason::LockingError, "Locking error"},
    {tsr_reason::CannotOpenBlobFile, "Cannot open blob file \"%s\""},
    {tsr_reason::MemoFileDamaged, "Memo file is damaged"},
    {tsr_reason::BlobFileDamaged, "Blob file is damaged"},
    {tsr_reason::OperationCanceled, "Operation canceled"},
    {tsr_reason::NoWriteAccess, "No write access to file"},
    {tsr_reason::IndexInUse, "Index is in use"},
    {tsr_reason::NotSupportedByLevel, "The feature is not supported by tables of this level"},
    {tsr_reason::ExternalProcedureFailed, "The external procedure \"%s\" has either thrown an exception or the dllproc declaration is incorrect"},
    {tsr_reason::ExternalProcedureNotFound, "External procedure not found: %s"},
    {tsr_reason::OdbcInitError, "Cannot inititialize ODBC"},
    {tsr_reason::OdbcOpenError, "Cannot open ODBC data source"},
    {tsr_reason::SqlQueryError, "Error in SQL query"},
    {tsr_reason::ExceptionText, "Exception: %s"},
    {tsr_reason::OldTableVersion, "Old version of table file. Please repair/upgrade with a current version of Tessera Viewer and try again"},
    {tsr_reason::AssignToConstant, "Cannot assign to constant"},
    {tsr_reason::ObjectNeeded, "This procedures needs an object, for which it can be executed"},
    {tsr_reason::ArrayTooLarge, "Array to large (up to 16 MB allowed)"},
    {tsr_reason::FullTextConditionError, "Full-text search condition contains an error"},
    {tsr_reason::UnknownDbaseVersion, "The version of the dBase file is unknown"},
    {tsr_reason::FileInUse, "The file is in use by another user"},
    {tsr_reason::UnknownClass, "Unknown class \"%s\""},
    {tsr_reason::InvalidObjectReference, "Invalid object reference"},
    {tsr_reason::UnknownTableVersion, "Table is of an unknown version (level > 5) or table file header is corrupt"},
    {tsr_reason::PlainText, "%s"},
    {tsr_reason::MemberNotFound, "Method or property \"%s\" not found"},
    {tsr_reason::InvalidDate, "\"%s\" is not a valid date"},
    {tsr_reason::LanguageDriverNotFound, "Language driver \"%s\" cannot be found, is an old version or does not match specification"},
    {tsr_reason::AggregateNotNumeric, "The argument of an aggregate must be a numeric expression"},
    {tsr_reason::InvalidTime, "\"%s\" is not a valid time"},
    {tsr_reason::CreateFileDenied, "Permission denied to create file \"%s\""},
    {tsr_reason::ReadFileDenied, "Permission denied to read file %s"},
    {tsr_reason::ZeroFieldSize, "Field size of field \"%s\" is zero"},
    {tsr_reason::UnknownFieldType, "Unknown field type %s"},
    {tsr_reason::AutoIncUndefined, "Indication for AutoInc field \"%s\" undefined"},
    {tsr_reason::IncompatibleJoin, "The join \"%s\" contains an incompatible field pair"},
    {tsr_reason::MixedLanguageDrivers, "All tables within one session must use the same language driver"},
    {tsr_reason::CreateIndexDenied, "Permission denied to create an index"},
    {tsr_reason::TooManyValues, "The value list contains more items the the column list"},
    {tsr_reason::InvalidEquateJoin, "Equate join has exactly one table on each side of the ="},
    {tsr_reason::DbaseStructureUnsupported, "DBase III files unable to hold this data structure"},
    {tsr_reason::ExternalTableError, "External table error: %s"},
    {tsr_reason::RelationTableNotOpened, "Relation table for \"%s\" could not be opened"},
    {tsr_reason::FileNotDeleted, "At least one file could not be deleted (\"%s\")"},
    {tsr_reason::MemoBlobTooLarge, "Memo/blob file exceeds maximum size"},
    {tsr_reason::AutoIncModified, "AutoInc field must not be modified"},
    {tsr_reason::InvalidTimestamp, "\"%s\" is not a valid timestamp"},
    {tsr_reason::LanguageDriverUnsupported, "LanguageDriver \"%s\" not supported by operating system"},
    {tsr_reason::NoWritePermission, "Write permission for table %s is missing"},
    {tsr_reason::NoValue, "The expression does not evaluate to a value"},
    {tsr_reason::WrongFieldType, "The data field \"%s\" is not of the required type"},
    {tsr_reason::UnknownVariableType, "\"%s\" is not a known type for variables and parameters"},
    {tsr_reason::OleCallError, "Error in OLE function call: %s"},
    {tsr_reason::RecursiveModule, "Module uses indirectly itself"},
    {tsr_reason::ConstraintViolated, "The record violates a constraint: \"%s\""},
    {tsr_reason::BlobFieldExpected, "Blob field expected"},
    {tsr_reason::MemoFieldExpected, "Memo field expected"},
    {tsr_reason::TableHasLocks, "There are locks on table \"%s\""},
    {tsr_reason::CapacityReached, "The maximimum capacity for \"%s\" is reached"},
    {tsr_reason::NonAggregateNotGrouped, "Non-aggregates in SELECT clause must correspond to GROUP BY clause, but \"%s\" does not"},
    {tsr_reason::InvalidColumnIdentifier, "\"%s\" is not a valid identifier (maximum length is 40 and column names for level 3 and below may not contain spaces or other special characters)"},
    {tsr_reason::AmbiguousIdentifier, "The identifier \"%s\" is ambigous. Please prefix field names by the table and add a dollar sign ($) to differentiate between fields and variables or procedures"},
    {tsr_reason::TableStillAccessed, "The table \"%s\" is still accessed by this session"},
    {tsr_reason::InvalidIndexName, "\"%s\" is not a valid index name. Index names must be valid Tessera identifiers and must not start with \"sys\" or \"tmpIdx\""},
    {tsr_reason::NotEnoughArguments, "Not enough arguments given for procedure call"},
    {tsr_reason::DivisionByZero, "Division by zero"},
    {tsr_reason::ParentRowMissing, "No row could be found in the parent table for integrity rule \"%s\""},
    {tsr_reason::IntegrityViolated, "The operation violates integrity rule \"%s\""},
    {tsr_reason::NotInEditMode, "The record ist not in edit mode (call NewRec or ModfiyRec)"},
    {tsr_reason::CursorNotOnRecord, "The cursor is not positioned on a valid record"},
    {tsr_reason::TransactionRunning, "There is already a transaction running"},
    {tsr_reason::ParentTableNotFound, "Parent table \"%s\" could not be found or opened"},
    {tsr_reason::InvalidLockFile, "The locking file \"%s\" is either invalid or is not compatible with this application. Delete it and try again"},
    {tsr_reason::InvalidPassword, "The password is invalid (too short, too long or misses the numeric code part for classic encryption)"},
    {tsr_reason::FeatureNotSupported, "This feature is not supported"},};

// Indexed by reason number, so a lookup costs one array access; built once
// from the list above on first use.
const std::array<const char*, tsr_reason::Last + 1>& ReasonTable() {
    // A function-local static is initialized when control first reaches it, and C++ makes other
    // threads wait until that is finished, so the first two failures may be reported at the same
    // moment. It also means that an exception raised while other static objects are being
    // constructed finds a complete table, whatever the order of those constructions.
    static const auto table = [] {
        // The empty braces set every slot to null, which is how a number without a text is
        // recognized later. The size is Last + 1 = 188, because the numbers serve directly as
        // indexes 0 to 187; slot 0 belongs to no reason and stays null.
        std::array<const char*, tsr_reason::Last + 1> t{};
        // The index is not checked here, so each listed number must lie between 0 and Last. A
        // reason added above 187 needs a larger Last first, or this loop writes outside the array.
        // If a number were listed twice, the later row would replace the earlier one without
        // notice. As an example, the InvalidDate row puts its pointer into slot 137, while slot
        // 131, which no row names, remains null.
        for (const ReasonEntry& e : kReasonTexts) t[size_t(e.reason)] = e.text;
        return t;
    }();
    // The reference stays valid until the program ends, since the table is static and holds plain
    // pointers that need no destruction.
    return table;
}
}  // namespace

// Hands out the format with its "%s" still in it; ReasonText is the step that fills it. The result
// is a string of its own, independent of the table. An empty result does not tell a gap in the
// numbering from a number out of range, so callers that care must compare the number with First
// and Last themselves.
std::string ReasonFormat(int reason) {
    // Has to come before the array access, as operator[] does not check its index and a negative
    // number cast to size_t would become a huge one. Zero and negative numbers end here, so a
    // reason in its stored, negated form must have its sign turned first: -28 gives an empty
    // string, whereas 28 gives the format of InconsistentIndex. At the upper end 187 passes and
    // 188 is refused.
    if (reason < tsr_reason::First || reason > tsr_reason::Last) return {};
    // The cast cannot change the value, because the check above leaves only 1 to 187. The pointer
    // may still be null here, for instance for 15 or 148.
    const char* text = ReasonTable()[size_t(reason)];
    // Building a std::string from a null pointer is undefined behavior, so the gaps must be turned
    // into an empty literal before the conversion to the return type takes place.
    return text ? text : "";
}

// Called while an ETsrEngine is being constructed, to produce the text for its Exception base. It
// accepts any number without raising an error of its own, since ReasonFormat answers unknown ones
// with an empty format. The message is then of no help, and the exception's Reason and Name fields
// are what still identifies the failure.
std::string ReasonText(int reason, const std::string& name) {
    // With reason 88 and the name Customers, ReasonFormat returns the format Table "%s" not found,
    // and the finished message is Table "Customers" not found.
    return FormatMessage1(ReasonFormat(reason), name);
}

// Counts the rows of the list, not the slots of the array, and so does not trigger the building of
// the table. It gives 173, which is 14 less than Last because of the gaps, and must not be used as
// an upper bound when looping over reason numbers. It equals the number of reasons with a text
// only while no number is listed twice.
int ReasonTextCount() { return int(std::size(kReasonTexts)); }

}  // namespace traxel
