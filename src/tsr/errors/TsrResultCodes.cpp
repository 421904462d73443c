/*
 * Translates the engine's result codes, the coarse outcome of a call, into fixed texts. A lookup
 * walks a constant list from the top and falls back to the text for an unknown error, so a caller
 * gets a text for any number. Nothing is built or changed at run time, and the functions can be
 * called in any order and from several threads.
 */
#include "tsr/errors/TsrResultCodes.h"

#include <iterator>

namespace traxel {

namespace {
// Pairs a code with its text. Rows are found by comparing codes and not by position, so they may
// stand in any order and the codes may have gaps or be negative.
struct ResultEntry {
    // Should occur in one row only, as the search stops at the first match and a second row with
    // the same code would never be reached.
    int16_t code;
    // Passed on exactly as written. The text for SqlSyntaxError contains two "%d" for row and
    // column, and ResultText leaves them in place, so the caller has to fill them in.
    const char* text;
};

// Filled once, in the order the engine's resources list them.
constexpr ResultEntry kResultTexts[] = {
    {tsr_result::UnknownError, "Unknown error"},
    {tsr_result::NoError, "No error"},
    {tsr_result::CannotOpenTable, "Cannot open table"},
    {tsr_result::OutOfMemory, "Out of memory"},
    {tsr_result::CannotOpenModule, "Cannot open module"},
    {tsr_result::RecordInvalid, "Record is invalid"},
    {tsr_result::InvalidExpression, "Invalid expression"},
    {tsr_result::UnknownTableColumn, "Unknown table column"},
    {tsr_result::RecordDoesNotExist, "The record does not exist"},
    {tsr_result::WrongPassword, "Wrong password"},
    {tsr_result::CouldNotCreateTable, "Could not create table"},
    {tsr_result::InvalidAccess, "Invalid access"},
    {tsr_result::IndexDoesNotExist, "The index does not exist"},
    {tsr_result::InvalidRelationHandle, "Invalid relation handle"},
    {tsr_result::InvalidIndexDefinition, "Invalid index definition"},
    {tsr_result::NotInThisContext, "Function can not be called in this context"},
    {tsr_result::CannotDeleteRecord, "Cannot delete record"},
    {tsr_result::RestructureFailed, "Restructuring of table failed"},
    {tsr_result::NoRecordIdColumn, "Relation does not have a record id column"},
    {tsr_result::WrongColumnType, "Column has not the correct data type"},
    {tsr_result::CouldNotWriteRecord, "Could not write record to table"},
    {tsr_result::UniqueViolation, "Record violates unique constraint"},
    {tsr_result::IndexStillInUse, "The index is still in use"},
    {tsr_result::TableReadOnly, "The database table is read-only"},
    {tsr_result::TableAccessNotPossible, "Table access not possible at this time"},
    {tsr_result::IndexNotAvailable, "Index is not available"},
    {tsr_result::RecordIsNull, "Record is null"},
    {tsr_result::RecordUnchanged, "Record is unchanged"},
    {tsr_result::ProcedureDoesNotExist, "The procedure does not exist"},
    {tsr_result::ModuleDoesNotExist, "The module does not exist"},
    {tsr_result::ProcedureAlreadyExists, "The procedure already exists"},
    {tsr_result::InvalidIdentifier, "The identifier is not a valid Tessera identifier"},
    {tsr_result::InvalidSearchCondition, "Search-condition is invalid"},
    {tsr_result::RelationAlreadyOpen, "The relation is already open"},
    {tsr_result::SqlExecutionError, "Error while executing SQL command"},
    {tsr_result::TableLocked, "The database table is locked"},
    {tsr_result::CannotDeleteIndex, "Cannot delete index"},
    {tsr_result::CouldNotCloseRelation, "Could not close relation"},
    {tsr_result::InvalidEquateJoin, "Invalid equate join"},
    {tsr_result::CouldNotDeleteTable, "Could not delete table"},
    {tsr_result::RelationTableNotFound, "Relation table (*.rel) not found"},
    {tsr_result::CouldNotCreateSession, "Could not create session"},
    {tsr_result::FileExistsOrNoAccess, "File already exists, directory not found or no write access"},
    {tsr_result::TransferAlreadyActive, "There is already a blob/memo transfer active"},
    {tsr_result::NoActiveTransfer, "There is no active blob/memo transfer"},
    {tsr_result::RecordNotInEditMode, "Record is not in edit mode"},
    {tsr_result::DatabaseNotFound, "Database not found"},
    {tsr_result::SqlSyntaxError, "The SQL command has an error at row %d, column %d"},
    {tsr_result::CannotExecuteSql, "Cannot execute SQL command"},
    {tsr_result::CompilerError, "Compiler error"},
    {tsr_result::ProgramExecutionError, "Error while executing program"},
    {tsr_result::TransactionError, "Cannot begin or end the transaction"},
    {tsr_result::SqlNotPrepared, "SQL command could not be prepared"},
    {tsr_result::EngineError, "Error in Tessera Engine"},
    {tsr_result::InvalidTableHandle, "The table handle is invalid"},
    {tsr_result::InternalEngineError, "An error occured in the database engine. Please save your work and re-start the application"},
    {tsr_result::InvalidStatementHandle, "The statement handle is invalid"},
    {tsr_result::InvalidSessionHandle, "The session handle is invalid"},
    {tsr_result::ServerUnreachable, "The database server cannot be reached"},
    {tsr_result::NotSupportedByServer, "This function is not supported by the remote server"},
    {tsr_result::CommunicationError, "A communication error with the remote server has been detected"},
    {tsr_result::ReadError, "Error while reading from table"},
    {tsr_result::UnspecifiedError, "Unspecified error"},
    {tsr_result::ExportFailed, "Export failed"},
    {tsr_result::ImportFailed, "Import failed"},};
}  // namespace

// Success has a row as well, so NoError gives "No error" and not the fallback. The code is an int
// and is compared without being narrowed, which means a number beyond 16 bits cannot match a row
// by accident. In contrast to ReasonFormat, an unlisted number does not give an empty string.
std::string ResultText(int code) {
    for (const ResultEntry& e : kResultTexts)
        if (e.code == code) return e.text;
    // Calls itself once with a code that is in the list, so the second call returns from the loop.
    // The row for UnknownError must therefore stay: without it this call would repeat without end.
    return ResultText(tsr_result::UnknownError);
}

// Counts rows, including those for NoError and UnknownError. It says nothing about the range of
// the codes and cannot serve as a loop bound over them.
int ResultTextCount() { return int(std::size(kResultTexts)); }

}  // namespace traxel
