/*
 * Holds the engine's errors as compile-time constants, grouped by the part of the engine they
 * concern. EQdrException takes an entry, copies its number into NativeError and builds the message
 * from its text, either unchanged or through QdrFormat when the raise passes arguments. The
 * directives in a text therefore fix the order and kinds of those arguments: %s needs a text and
 * %d an integer, and a mismatch makes the message fall back to the raw format. The shared texts
 * come first because the entries below point at them.
 */
#pragma once
// The native errors of the Quader DB engine, in one table. Every entry pairs
// a native error number with the text its message is made from (a format
// with %s/%d directives when the raise site passes arguments), and every
// raise site names its entry, so a message seen in a log leads to one place.
// Rules of the table:
//   - one constant per pair of number and text; no number is written anywhere
//     else in the engine;
//   - the numbers are those of the classic engine, which reuses some of them
//     (the same number with another text at another place, e.g. 10456 for every
//     failed read, write, resize and flush of the file, which
//     EQdrException::IsStorageFailure relies on); such entries sit side by side
//     under the same number;
//   - a text shared by several entries is named once below and used by name.
#include <cstdint>

namespace traxel::qdrerr {

// One native error: the number and the text (or format) of its message.
struct TQdrError {
    // Goes into the message and into EQdrException::NativeError. It is no unique key: 20064, 30061
    // and 30062 each appear in two sections with different texts, so a test on a number matches
    // every entry that has it.
    int32_t Number;
    // Points at a string literal or at one of the arrays below, which live as long as the program,
    // so an entry owns nothing and can be copied freely. It must not be null, because
    // EQdrException makes a std::string from it.
    const char* Text;
};

// --- texts shared by several entries ------------------------------------------
inline constexpr char kAlterActionText[] = "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
// Has no directive, so its entries 30145, 30146, 30204, 30249 and 30266 differ in a log by their
// number alone.
inline constexpr char kBlankCommandText[] = "Blank SQL command";
// Used by 20209 and 20228 with the table name as the one argument. The similar 20208 has its own
// text, which blames other cursors instead of another user.
inline constexpr char kCannotAccessTableExclusiveText[] =
    "Cannot access table '%s' in exclusive mode. Probably the table is open by another user";
inline constexpr char kCannotFindIndexFieldText[] = "Cannot find index field '%s'";
// The argument names the refused operation, not a table. Five entries of the last section use it:
// 20175, 20177, 20181, 20182 and 20183.
inline constexpr char kCannotPerformOperationDatabaseText[] =
    "Cannot perform '%s' operation on a database in transaction";
// Takes three integers: the position asked for, then the Position and Size to report. Arguments
// 500, 0, 100 give "Cannot set stream position to 500. Position = 0, Size = 100". QdrFormat checks
// only the kind, so a swapped pair would pass unnoticed.
inline constexpr char kCannotSetStreamPositionText[] = "Cannot set stream position to %d. Position = %d, Size = %d";
inline constexpr char kCannotUnlockSessionsText[] = "Cannot unlock sessions file";
inline constexpr char kCannotWriteReadOnlyText[] = "Cannot write to read only stream";
inline constexpr char kCloseOrCommaExpectedText[] = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
inline constexpr char kClosedInternalFileText[] = "Cannot perform this operation (%s) on closed internal file";
// The constraint name comes before the field name. Both are texts, so reversing them still formats
// and yields a misleading message.
inline constexpr char kConstraintViolatedValueFieldText[] =
    "Constraint '%s' violated. Value in field '%s' cannot be null";
// Shared by nine entries, five for the file's pages and four for the sessions file. It has no
// directive, so the native number is the only clue to which lock was refused.
inline constexpr char kDatabaseLockedText[] = "Database is locked";
inline constexpr char kDatasetNotEditInsertText[] = "Dataset not in edit or insert mode";
inline constexpr char kDatasetNotOpenedText[] = "Dataset is not opened";
inline constexpr char kDatasetReadOnlyModeText[] = "Dataset is in read only mode";
inline constexpr char kErrorParsingParamText[] = "Error parsing parameter '%s' at line %d, column %d";
inline constexpr char kFieldNameExpectedText[] = "Field name expected, but '%s' found at line %d, column %d";
// Identifies the field by name, where the next text does so by number.
inline constexpr char kFieldNotFoundText[] = "Field '%s' not found";
// Needs an integer. A field name passed here would meet %d as a text, QdrFormat would return
// false, and the message would show the raw format with " Arguments are invalid!".
inline constexpr char kFieldNotText[] = "Field #%d not found";
inline constexpr char kFileInUseText[] = "Error - database file %s is in use.";
// Names no file and no operation; its seven entries (10459, 10460, 30399, 30436, 30437, 30441 and
// 30443) are told apart by number.
inline constexpr char kFileNotOpenedText[] = "Error - database file is not opened.";
// Does not carry the page number. Its six entries are 20100, 20102, 20115, 20116, 20117 and 20118.
inline constexpr char kIndexErrorInvalidPageText[] = "Index error: invalid page number";
inline constexpr char kIndexErrorInvalidPositionText[] = "Index error: invalid position";
inline constexpr char kIndexErrorPageEmptyText[] = "Index error: page is empty";
inline constexpr char kIndexKeywordExpectedText[] = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kIntegerExpectedText[] = "Integer expected, but '%s' found at line %d, column %d";
inline constexpr char kInternalFileExistsText[] = "Cannot create Internal file. File already exists. StartPageNo=%d";
// Shared by the four neighbouring numbers 20248 to 20251. The size itself is not reported, so the
// number has to show which check failed.
inline constexpr char kInvalidBlobFieldSizeText[] = "Invalid blob field size";
// The argument is the count that was refused. Where the count could not be read there is no value
// to show, and the entry beside it uses kStreamReadErrorText instead, as the two entries for 30301
// do.
inline constexpr char kInvalidCountDefinitionStreamText[] = "Invalid count %d in definition stream";
inline constexpr char kInvalidIndexNameText[] = "Invalid index name '%s'";
inline constexpr char kInvalidPageNumberText[] = "Invalid page number";
// The offset comes first and the page size second; 5000 and 4096 give "invalid page offset = 5000,
// page size = 4096".
inline constexpr char kInvalidPageOffsetText[] = "Error - invalid page offset = %d, page size = %d";
// Also the text of a parameter list read out of range (an error without a
// native number).
inline constexpr char kListIndexText[] = "List index out of bounds (%d)";
inline constexpr char kNoSQLStatementAvailableText[] = "No SQL statement available";
// Used by the constraint entries 30035, 30036, 30039 and 30058, which are alike in the log except
// for the number.
inline constexpr char kNotImplementedYetText[] = "Not implemented yet";
// The argument starts the sentence, so its spelling and case appear as passed: SELECT gives
// "SELECT statements are not supported: ...".
inline constexpr char kNotSupportedText[] =
    "%s statements are not supported: this engine runs data definition scripts only";
inline constexpr char kObjectTypeExpectedText[] = "Object type keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kOnExpectedText[] = "'ON' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kOpenParenExpectedText[] = "'(' symbol expected, but '%s' found at line %d, column %d";
// Takes the page and then the total page count, so the reader can see how far outside the file's
// range the page lies.
inline constexpr char kPageNotAddressableText[] = "Page: %d cannot be addressed. TotalPageCount=%d";
inline constexpr char kSqlTokenExpectedText[] = "SQL token expected, but '%s' found at line %d, column %d";
// Has no directive and serves nine entries from 30301 to 30309. Each part of a definition has its
// own number, because the text does not say which part could not be read.
inline constexpr char kStreamReadErrorText[] = "Stream read error";
// The actual size comes first and the required minimum second; 10 and 24 give "Stream size = 10
// too small. Should be at least = 24".
inline constexpr char kStreamSizeTooSmallText[] = "Stream size = %d too small. Should be at least = %d";
inline constexpr char kTableExistsText[] = "Cannot create table. Table '%s' already exists";
inline constexpr char kTableNameExpectedText[] = "Table name expected, but '%s' found at line %d, column %d";
// Ends with a full stop, which stays in front of the suffix: "Table 'a' not exists. - Native
// error: 30396". The next text reports a missing table in other words and without the stop.
inline constexpr char kTableNotExistsText[] = "Table '%s' not exists.";
inline constexpr char kTableNotFoundText[] = "Table '%s' not found";
inline constexpr char kTokenExpectedText[] = "Token '%s' expected, but '%s' found at line %d, column %d";
// Takes only the line and the column, as there is no token to quote at the end of the input.
// Passing a token first would put a text under %d and trigger the fallback message.
inline constexpr char kUnexpectedEndText[] = "Unexpected end of SQL command found at line %d, column %d";
inline constexpr char kUnexpectedTokenText[] = "Unexpected token '%s' found at line %d, column %d";
// Takes the type as a text. Entries 30047, 30050, 30062 and 30289 use it, so the number shows
// which part met the type.
inline constexpr char kUnknownDataTypeText[] = "Unknown DataType: '%s'";
// Both page types are texts, the found one first. The order matters because kInvalidPageType puts
// the expected type first, and takes integers.
inline constexpr char kWrongPageTypeText[] = "Wrong page type. Found '%s', but wanted: '%s'";

// --- the database file, its headers, pages and free-space maps -------------
inline constexpr TQdrError kFileClosed{10450, "Cannot perform this operation (%s) on a closed file"};
inline constexpr TQdrError kFileOpened{10451, "Cannot perform this operation (%s) on a opened file"};
inline constexpr TQdrError kFileBlankName{10452, "Cannot create file with blank FileName"};
// Shares 10453 with the share mode entry below, so only the text tells which of the two modes was
// unknown. The mode is passed as an integer although the message puts it in quotes.
inline constexpr TQdrError kFileUnknownAccessMode{10453, "Unknown Access mode: '%d'"};
inline constexpr TQdrError kFileUnknownShareMode{10453, "Unknown Share mode: '%d'"};
// Takes the file name, an integer error code and the error's message. Its number and that of
// kFileOpen are not 10456, so EQdrException::IsStorageFailure returns false for a file that could
// not be created or opened.
inline constexpr TQdrError kFileCreate{10454, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s"};
inline constexpr TQdrError kFileOpen{10455, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s"};
// First of the five entries numbered 10456. Giving one of them another number would take it out of
// EQdrException::IsStorageFailure, which compares with kFileIoRead.Number.
inline constexpr TQdrError kFileIoFlush{
    10456, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s"};
// Takes seven arguments: the file name, five integers from Position to ErrorCode, and the error's
// message. Integer arguments are held in 64 bits, so positions and sizes above 4 GB print in full.
// kFileIoWrite has the same list.
inline constexpr TQdrError kFileIoRead{
    10456, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s"};
inline constexpr TQdrError kFileIoSize{10456, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s"};
// Unlike the flush and size entries, this one has the target size in bytes between the file name
// and the error code.
inline constexpr TQdrError kFileIoTruncate{
    10456, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s"};
inline constexpr TQdrError kFileIoWrite{
    10456, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s"};
// This entry and the next have the same text and adjacent numbers for two ways of reaching a page,
// so the number must be kept when a failure is reported.
inline constexpr TQdrError kFileNotOpenedGetPage{10459, kFileNotOpenedText};
inline constexpr TQdrError kFileNotOpenedReadPage{10460, kFileNotOpenedText};
inline constexpr TQdrError kInvalidSignature{10470, "Invalid file format. Found signature: '%s', expected: '%s'"};
inline constexpr TQdrError kInvalidPageNo{10471, "Invalid PageNo = %d"};
inline constexpr TQdrError kInvalidPageOffsetRead{10476, kInvalidPageOffsetText};
inline constexpr TQdrError kInvalidPageOffsetWrite{10477, kInvalidPageOffsetText};
// 20064 is also the number of kBrokenPageChain in the next section. That text names the two pages
// of the bad link, while this one has no details.
inline constexpr TQdrError kInvalidPageNumber{20064, kInvalidPageNumberText};
inline constexpr TQdrError kInvalidDirtyPage{20085, "Invalid dirty page"};
inline constexpr TQdrError kCannotWriteUsedPage{20086, "Cannot write used page"};
inline constexpr TQdrError kInvalidIndexPage{20087, "Invalid index page"};
inline constexpr TQdrError kCannotRemoveUsedPage{20088, "Cannot remove used page"};
inline constexpr TQdrError kPageUsedByOtherSession{20090, "Page is used by other session"};
inline constexpr TQdrError kNotCommitedPages{20097, "Cannot free not commited pages"};
inline constexpr TQdrError kPagesNotReleased{20152, "Some session pages are not released"};
// The expected type comes first here. kInvalidInternalPageType reports the found type first, and
// both take two integers, so arguments copied from one raise to the other would format but tell
// the opposite.
inline constexpr TQdrError kInvalidPageType{
    20153, "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d"};
inline constexpr TQdrError kInvalidSession{20186, "Invalid Session ID"};
// The five entries from here to kDatabaseLockedCommit give the same words for opening, counting
// pages, allocating, freeing and committing.
inline constexpr TQdrError kDatabaseLockedOpen{20213, kDatabaseLockedText};
inline constexpr TQdrError kDatabaseLockedTotalPages{20230, kDatabaseLockedText};
inline constexpr TQdrError kDatabaseLockedAllocate{20231, kDatabaseLockedText};
inline constexpr TQdrError kDatabaseLockedFree{20232, kDatabaseLockedText};
inline constexpr TQdrError kDatabaseLockedCommit{20236, kDatabaseLockedText};
inline constexpr TQdrError kUnknownPageType{30382, "Unknown Page Type: (%d)"};
inline constexpr TQdrError kObjectIDLocked{30401, "Cannot get NextObjectID. File area is Locked."};
// The four entries with this text (30423, 30424, 30428 and 30432) need page types as texts. A
// numeric type code would not match %s and would lead to the fallback message.
inline constexpr TQdrError kWrongPageTypePfsRead{30423, kWrongPageTypeText};
inline constexpr TQdrError kWrongPageTypeEamRead{30424, kWrongPageTypeText};
inline constexpr TQdrError kPageAlreadyUsed{30425, "Page: %d already used"};
inline constexpr TQdrError kPageAlreadyFree{30427, "Page: %d already free"};
inline constexpr TQdrError kWrongPageTypePfsFree{30428, kWrongPageTypeText};
// The pair 30430 and 30431 separates marking a page as used from freeing it; the arguments are the
// same for both.
inline constexpr TQdrError kPageNotAddressableUse{30430, kPageNotAddressableText};
inline constexpr TQdrError kPageNotAddressableFree{30431, kPageNotAddressableText};
inline constexpr TQdrError kWrongPageTypeEamFree{30432, kWrongPageTypeText};
inline constexpr TQdrError kDeleteSystemPage{30434, "Cannot delete PFS or EAM page. PageNo=%d"};
inline constexpr TQdrError kFileNotOpenedWritePage{30436, kFileNotOpenedText};
inline constexpr TQdrError kFileNotOpenedHeader{30437, kFileNotOpenedText};
inline constexpr TQdrError kFileNotOpenedDirect{30441, kFileNotOpenedText};
inline constexpr TQdrError kFileNotOpenedLock{30443, kFileNotOpenedText};
// Creating and opening an encrypted file share 30445, so a test on the number covers both and the
// text alone tells them apart.
inline constexpr TQdrError kCreateEncryptedNotSupported{
    30445, "Cannot create encrypted database file. Database encryption is not supported"};
inline constexpr TQdrError kEncryptedNotSupported{
    30445, "Cannot open encrypted database file. Database encryption is not supported"};

// --- internal files, the sessions file and table locks ---------------------
inline constexpr TQdrError kBrokenPageChain{
    20064, "Invalid page chain. Page %d links to page %d. Possibly data is corrupted"};
inline constexpr TQdrError kCannotUnlockSessionsConnect{20093, kCannotUnlockSessionsText};
// 20094 is also used by kSessionsLockedConnect. The number by itself does not tell a full session
// table or single-user mode from a locked database; the text does.
inline constexpr TQdrError kMaxConnections{
    20094, "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode"};
inline constexpr TQdrError kSessionsLockedConnect{20094, kDatabaseLockedText};
// The same arrangement as for connecting: 20095 stands for a failed disconnect and for a locked
// database, while a failed unlock has its own number, 20096.
inline constexpr TQdrError kCannotDisconnect{20095, "Cannot disconnect session"};
inline constexpr TQdrError kSessionsLockedDisconnect{20095, kDatabaseLockedText};
inline constexpr TQdrError kCannotUnlockSessionsDisconnect{20096, kCannotUnlockSessionsText};
// The found type comes first and the wanted one second, both as integers.
inline constexpr TQdrError kInvalidInternalPageType{20155, "Invalid PageType found: %d but wanted: %d"};
inline constexpr TQdrError kClosedInternalFileDirect{20156, kClosedInternalFileText};
inline constexpr TQdrError kInternalFileExistsDirect{20157, kInternalFileExistsText};
// The order is file size, position, count, with the size ahead of the request: 100, 120 and 8
// describe a write of 8 bytes at position 120 of a 100-byte file.
inline constexpr TQdrError kWriteAfterEnd{20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d"};
inline constexpr TQdrError kSeekBeyondEnd{20159, "Seek position bigger then file size. FileSize=%d. Position=%d"};
inline constexpr TQdrError kCompressionError{20187, "Table file compression error"};
inline constexpr TQdrError kDecompressionError{20189, "Table file decompression error. Probably table is corrupted"};
// None of the four table lock entries 20200 to 20203 names the table, so the message alone does
// not show which table was concerned.
inline constexpr TQdrError kTableLockSessionRange{
    20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections"};
inline constexpr TQdrError kTableLocksRemain{20201, "Some table locks still exist"};
inline constexpr TQdrError kTableLockNotFound{20202, "Cannot remove table lock. Lock not found"};
inline constexpr TQdrError kCannotSetTableLock{20203, "Cannot set table lock"};
// For locking all and unlocking all, one number covers two failures: 20240 and 20241 each have an
// entry for the lock that was refused and one for the unlock that failed.
inline constexpr TQdrError kCannotUnlockSessionsLockAll{20240, kCannotUnlockSessionsText};
inline constexpr TQdrError kSessionsLockedLockAll{20240, kDatabaseLockedText};
inline constexpr TQdrError kCannotUnlockSessionsUnlockAll{20241, kCannotUnlockSessionsText};
inline constexpr TQdrError kSessionsLockedUnlockAll{20241, kDatabaseLockedText};
// Internal files have two sets of numbers, direct and transacted: 20157 and 30383 for a file that
// already exists, 20156 and 30389 for a closed one. The texts are shared, so the number shows
// which way the file was used.
inline constexpr TQdrError kInternalFileExistsTransacted{30383, kInternalFileExistsText};
inline constexpr TQdrError kCannotReadInternalFile{30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d"};
inline constexpr TQdrError kShortInternalFile{
    30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d"};
inline constexpr TQdrError kClosedInternalFileTransacted{30389, kClosedInternalFileText};

// --- the system directory, the table list and table data -------------------
inline constexpr TQdrError kNoFields{10131, "Error creating table - no fields were specified"};
inline constexpr TQdrError kBlobBlockSize{10421, "BLOB block size should be > 0 for field %s"};
// 10461 belongs to creating and 10462 to opening. The text puts no quotes around the file name, so
// a name with spaces runs into the sentence.
inline constexpr TQdrError kFileInUseCreate{10461, kFileInUseText};
inline constexpr TQdrError kFileInUseOpen{10462, kFileInUseText};
inline constexpr TQdrError kRepairLargeRecords{
    10512, "Cannot repair table pages index for larg records table. Table name: \"%s\""};
inline constexpr TQdrError kTableNotOpen{20007, "Table '%s' is not open"};
inline constexpr TQdrError kTableOpenByOthers{20017, "Cannot delete table '%s'. Table is open by another dataset"};
inline constexpr TQdrError kAddIndexFieldMissing{20047, kCannotFindIndexFieldText};
// Takes the index name. The opposite case, an index that is not there, is 30056 with the name or
// 20018 without it.
inline constexpr TQdrError kIndexExists{20052, "Index '%s' already exists"};
inline constexpr TQdrError kInvalidTableHeader{20164, "Invalid table header data"};
// Its number differs from kExclusiveByUser, so a conflict with other cursors can be told from one
// with another user without reading the text.
inline constexpr TQdrError kExclusiveByCursors{
    20208, "Cannot access table '%s' in exclusive mode. Probably the table is open by another cursors"};
inline constexpr TQdrError kExclusiveByUser{20209, kCannotAccessTableExclusiveText};
inline constexpr TQdrError kDatabaseTablesLocked{20210, "Database tables are locked"};
inline constexpr TQdrError kCannotUnlockDatabaseTables{20211, "Cannot unlock database tables"};
inline constexpr TQdrError kExclusiveForIndex{20228, kCannotAccessTableExclusiveText};
inline constexpr TQdrError kCommitLocksFailed{20233, "Cannot commit changes. Locks of modified tables failed"};
inline constexpr TQdrError kMixedUserModes{
    20235, "Cannot open database in multi-user and signle-user mode at the same time"};
inline constexpr TQdrError kInvalidDatabaseFormat{20237, "Invalid database format"};
inline constexpr TQdrError kTableLocked{20242, "Cannot open table '%s'. Table is locked"};
inline constexpr TQdrError kTableIndexNotFound{30056, "Index '%s' not found"};
inline constexpr TQdrError kTableFieldNotFound{30057, kFieldNotFoundText};
inline constexpr TQdrError kTableConstraintKind{30058, kNotImplementedYetText};
// Takes the constraint name only; neither the duplicate value nor the record is reported. A unique
// constraint has its own number, 30320.
inline constexpr TQdrError kPrimaryDuplicate{30319, "Primary Key constraint '%s' violated. Duplicate found."};
inline constexpr TQdrError kUniqueDuplicate{30320, "Constraint unique '%s' violated. Duplicate found."};
// Gives the same words as kConstraintNotNull (30026), so for a null value only the number
// separates a primary key from a NOT NULL constraint.
inline constexpr TQdrError kPrimaryNull{30330, kConstraintViolatedValueFieldText};
inline constexpr TQdrError kSystemDirectoryPage{
    30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d."};
inline constexpr TQdrError kTableListAlreadyOpen{30393, "Table list file already opened."};
// The statement-level entry kTableExists (30247) has the same text, so the number shows whether
// the table list or the SQL part refused the name.
inline constexpr TQdrError kTableListNameExists{30395, kTableExistsText};
// Finding, removing and renaming a missing table differ only in their numbers: 30396, 30397 and
// 30405.
inline constexpr TQdrError kTableListFindMissing{30396, kTableNotExistsText};
inline constexpr TQdrError kTableListRemoveMissing{30397, kTableNotExistsText};
inline constexpr TQdrError kFileNotOpenedObjectID{30399, kFileNotOpenedText};
inline constexpr TQdrError kTableListRenameMissing{30405, kTableNotExistsText};

// --- records and record pages ----------------------------------------------
inline constexpr TQdrError kRecNoBeyondCount{20113, "Cannot set RecNo greater than RecordCount"};
inline constexpr TQdrError kPageIndexRootMissing{20118, kIndexErrorInvalidPageText};
inline constexpr TQdrError kRecordPageCount{20140, "Invalid number of records on page"};
inline constexpr TQdrError kRecordPageFull{20141, "Cannot add record to page. Page is full"};
// Reports the page and the number of records on it. The entry below is the plain form without
// arguments.
inline constexpr TQdrError kRecordSlotNotFound{20143, "Record not found. PageNo=%d, PageRecordCount=%d"};
inline constexpr TQdrError kRecordNotFound{20144, "Record not found"};
inline constexpr TQdrError kRecordTooLarge{
    20174, "Cannot create table. Record is too large to fit in current database page. Please increase page size of database file or decrease record size"};
// Puts two record counts side by side, the page index's first. The numbers in the message show
// which of the two is larger.
inline constexpr TQdrError kRecordPageIndexCount{
    20292, "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d"};

// --- BLOB pages, BLOB streams and their compression ------------------------
inline constexpr TQdrError kInvalidFieldNumber{10006, "Invalid field number - FieldNo = %d, FieldCount = %d"};
// Seeking (10079), following a block link (10083) and setting the size (10094) share one text, so
// a message about a stream position may come from a resize.
inline constexpr TQdrError kBlobStreamSeek{10079, kCannotSetStreamPositionText};
// Of the two entries for a stream that is too small, 10081 concerns the header and 10082 a block;
// the required size in the message is measured against that part.
inline constexpr TQdrError kBlobStreamTooSmallForHeader{10081, kStreamSizeTooSmallText};
inline constexpr TQdrError kBlobStreamTooSmallForBlock{10082, kStreamSizeTooSmallText};
inline constexpr TQdrError kBlobStreamBlockLink{10083, kCannotSetStreamPositionText};
inline constexpr TQdrError kPpmRefused{10084, "Compression algorithm PPM (%d) is not supported by this engine"};
// Takes four integers. kDecompressFailed has no CompMode and takes three, so an argument list
// copied there would shift: the mode would print as InSize, and the surplus last value would be
// dropped without an error.
inline constexpr TQdrError kCompressFailed{
    10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d"};
inline constexpr TQdrError kCannotReadBlobValue{10086, "Cannot read BLOB field value"};
inline constexpr TQdrError kDecompressFailed{
    10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d"};
// The text starts like kDecompressFailed but reports a size that differs from the one in the block
// header. The size obtained comes first and the header's second.
inline constexpr TQdrError kBlobBlockSizeMismatch{
    10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d"};
// Checksums print in decimal, and the argument's type decides the sign: a 32-bit value with all
// bits set shows as 4294967295 when passed as unsigned, but as -1 when passed as int.
inline constexpr TQdrError kBlobBlockChecksum{10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d"};
inline constexpr TQdrError kBlobStreamSetSize{10094, kCannotSetStreamPositionText};
inline constexpr TQdrError kBlobStreamBlockSizeZero{20149, "Stream block size = 0 is not allowed"};
inline constexpr TQdrError kBlobCacheNotReleased{20150, "Blob cache not released"};
inline constexpr TQdrError kCannotFindBlobField{20171, "Cannot find blob field"};
inline constexpr TQdrError kInvalidBlobFieldID{20172, "Invalid blob field ID"};
inline constexpr TQdrError kInvalidBlobFieldSize{20248, kInvalidBlobFieldSizeText};
inline constexpr TQdrError kBlobChainBroken{20249, kInvalidBlobFieldSizeText};
inline constexpr TQdrError kBlobChainStart{20250, kInvalidBlobFieldSizeText};
inline constexpr TQdrError kBlobPageListSize{20251, kInvalidBlobFieldSizeText};
// Takes five integers in the order of the labels: count, offset, blob size, page data size and the
// size held in the page index.
inline constexpr TQdrError kBlobPageFull{
    20290, "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, SizeInBlobPageIndex=%d"};

// --- index trees and key comparison ----------------------------------------
inline constexpr TQdrError kIndexRootMissing{20018, "Index not found"};
inline constexpr TQdrError kInternalIndexError{20020, "Internal index error"};
inline constexpr TQdrError kIndexPageEmptyDescend{20025, kIndexErrorPageEmptyText};
inline constexpr TQdrError kIndexFieldMissingInKey{20043, kCannotFindIndexFieldText};
// Reading, inserting, removing, and stepping to the next or prior key share the text about an
// invalid position. The five numbers 20099, 20101, 20103, 20107 and 20108 are what tells these
// operations apart.
inline constexpr TQdrError kIndexInvalidPositionRead{20099, kIndexErrorInvalidPositionText};
inline constexpr TQdrError kIndexInvalidPageFetch{20100, kIndexErrorInvalidPageText};
inline constexpr TQdrError kIndexInvalidPositionInsert{20101, kIndexErrorInvalidPositionText};
inline constexpr TQdrError kIndexInvalidPageLowest{20102, kIndexErrorInvalidPageText};
inline constexpr TQdrError kIndexInvalidPositionRemove{20103, kIndexErrorInvalidPositionText};
// Uses the general page number text, without the "Index error:" prefix that the neighbouring
// entries have.
inline constexpr TQdrError kPageIndexPageMissing{20104, kInvalidPageNumberText};
inline constexpr TQdrError kPageIndexPageFull{20106, "Cannot add data item to page. Page is full"};
inline constexpr TQdrError kIndexInvalidPositionNext{20107, kIndexErrorInvalidPositionText};
inline constexpr TQdrError kIndexInvalidPositionPrior{20108, kIndexErrorInvalidPositionText};
inline constexpr TQdrError kIndexPageEmptyEdge{20112, kIndexErrorPageEmptyText};
inline constexpr TQdrError kIndexInvalidPageDescend{20115, kIndexErrorInvalidPageText};
inline constexpr TQdrError kIndexInvalidPageEdge{20116, kIndexErrorInvalidPageText};
inline constexpr TQdrError kIndexInvalidPageCollect{20117, kIndexErrorInvalidPageText};
// The failed check is a text and the page an integer, so reversing the two gives the fallback
// message.
inline constexpr TQdrError kIndexCheckFailed{20119, "Index check failed: %s. PageNo=%d"};
inline constexpr TQdrError kIndexRecordMissing{20170, "Cannot retreive record for index"};
// Only the field name is filled in; "blob_field" in the advice is literal text and does not change
// with the field.
inline constexpr TQdrError kIndexOnBlobField{
    20295, "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use CAST(blob_field, string) function to convert BLOB field to a string expression before indexing."};
inline constexpr TQdrError kCollatorUnavailable{30045, "Unknown return code: %d"};
inline constexpr TQdrError kKeyUnknownDataType{30047, kUnknownDataTypeText};

// --- definitions, types and typed values -----------------------------------
inline constexpr TQdrError kDuplicateFieldName{10424, "Duplicate field name %s"};
inline constexpr TQdrError kIndexDefInvalidName{20048, kInvalidIndexNameText};
// Shares its text with the entry below, so an index definition without fields and one with an
// unknown field read alike except for 20049 and 20050.
inline constexpr TQdrError kIndexDefNoFields{20049, kCannotFindIndexFieldText};
inline constexpr TQdrError kIndexDefFieldMissing{20050, kCannotFindIndexFieldText};
// Takes the field name first and the table name second. The range 1..9 is written in the text, so
// a change of the accepted range has to be made here as well.
inline constexpr TQdrError kBlobCompressionModeRange{
    20257, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'"};
inline constexpr TQdrError kUnsupportedDataType{30007, "Unsupported data type '%s'"};
// The minimum and maximum constraints identify the missing field by number, as
// kConstraintFieldMissing does, and so need an integer argument.
inline constexpr TQdrError kConstraintMinFieldMissing{30031, kFieldNotText};
inline constexpr TQdrError kConstraintMaxFieldMissing{30032, kFieldNotText};
inline constexpr TQdrError kConstraintKindUnknown{30035, kNotImplementedYetText};
inline constexpr TQdrError kConstraintKindNotConverted{30039, kNotImplementedYetText};
inline constexpr TQdrError kStorageTypeUnknown{30050, kUnknownDataTypeText};
// Takes the value as text and then the name of the target type. The SQL lexer's
// kUnterminatedString has the same number, 30061.
inline constexpr TQdrError kValueConversion{30061, "Cannot convert value '%s' to %s"};
// 30062 stands for three different errors: this one, the unknown type below, and the lexer's
// kInvalidNumericSymbol. Only the text separates them.
inline constexpr TQdrError kValueRead{30062, "Invalid value of type %s"};
inline constexpr TQdrError kValueReadUnknownType{30062, kUnknownDataTypeText};
inline constexpr TQdrError kFieldTypeUnknown{30289, kUnknownDataTypeText};
// From here to 30307 the numbers 30301, 30302, 30303, 30304, 30305 and 30307 have two entries
// each: one for a value that was read but refused, which is shown, and one for data that could not
// be read. 30306 has only the second kind.
inline constexpr TQdrError kFieldCountInvalid{30301, kInvalidCountDefinitionStreamText};
inline constexpr TQdrError kFieldCountUnreadable{30301, kStreamReadErrorText};
// The size is an integer and comes before the field name, so the argument order is the reverse of
// entries that begin with a name.
inline constexpr TQdrError kFieldDefSize{30302, "Invalid field size %d for field '%s'"};
inline constexpr TQdrError kFieldDefUnreadable{30302, kStreamReadErrorText};
inline constexpr TQdrError kIndexCountInvalid{30303, kInvalidCountDefinitionStreamText};
inline constexpr TQdrError kIndexCountUnreadable{30303, kStreamReadErrorText};
inline constexpr TQdrError kIndexColumnCountInvalid{30304, kInvalidCountDefinitionStreamText};
inline constexpr TQdrError kIndexDefUnreadable{30304, kStreamReadErrorText};
inline constexpr TQdrError kConstraintCountInvalid{30305, kInvalidCountDefinitionStreamText};
inline constexpr TQdrError kConstraintCountUnreadable{30305, kStreamReadErrorText};
inline constexpr TQdrError kConstraintTypeUnreadable{30306, kStreamReadErrorText};
inline constexpr TQdrError kConstraintColumnCountInvalid{30307, kInvalidCountDefinitionStreamText};
inline constexpr TQdrError kConstraintDefUnreadable{30307, kStreamReadErrorText};
inline constexpr TQdrError kRecordIndexRootUnreadable{30308, kStreamReadErrorText};
inline constexpr TQdrError kBlobIndexRootUnreadable{30309, kStreamReadErrorText};
inline constexpr TQdrError kUnknownConstraintType{30316, "Unknown Constraint Type: '%d'"};
inline constexpr TQdrError kMethodNotOverridden{30339, "The method '%s' not overrided in class '%s'"};
inline constexpr TQdrError kDefListIndex{30340, kListIndexText};
// Takes three texts and an integer: Orders, Name, Varchar and 20 give "Cannot create table
// 'Orders' with field: Name Varchar(20)". The parentheses are part of the text, so a size must be
// passed for a type without one too.
inline constexpr TQdrError kFieldDefRefused{30453, "Cannot create table '%s' with field: %s %s(%d)"};
// As there is no name to quote, the field is given by its number, followed by the table name.
inline constexpr TQdrError kFieldNameMissing{30499, "Missing field name. FieldNo=%d, table '%s'"};

// --- the SQL lexer, the statement parsers and executors --------------------
inline constexpr TQdrError kNotNull{2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d"};
inline constexpr TQdrError kInsertFieldName{2156, kFieldNameExpectedText};
inline constexpr TQdrError kCatalogNotInserting{10007, kDatasetNotEditInsertText};
inline constexpr TQdrError kDropTableNotFound{20132, kTableNotFoundText};
inline constexpr TQdrError kEmptyTableNotFound{20133, kTableNotFoundText};
inline constexpr TQdrError kInsertValueCount{
    20259, "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d"};
// The two parenthesis entries need only the line and the column, because the symbol is written in
// the text.
inline constexpr TQdrError kMissingCloseParen{30059, "Missing symbol ')' at line %d, column %d"};
inline constexpr TQdrError kUnexpectedCloseParen{30060, "Unexpected symbol ')' found at line %d, column %d"};
inline constexpr TQdrError kUnterminatedString{30061, "Unterminated string at line %d, column %d"};
inline constexpr TQdrError kInvalidNumericSymbol{30062, "Invalid numeric symbol '%s' at line %d, column %d"};
inline constexpr TQdrError kBlankScript{30145, kBlankCommandText};
inline constexpr TQdrError kBlankStatement{30146, kBlankCommandText};
// CREATE, DROP and ALTER each have two neighbouring numbers: one for a wrong object type, which
// quotes the token, and one for a command that ends too early, which has only a position to give.
inline constexpr TQdrError kCreateObjectType{30147, kObjectTypeExpectedText};
inline constexpr TQdrError kCreateEnd{30148, kUnexpectedEndText};
inline constexpr TQdrError kDropObjectType{30149, kObjectTypeExpectedText};
inline constexpr TQdrError kDropEnd{30150, kUnexpectedEndText};
inline constexpr TQdrError kAlterObjectType{30151, kObjectTypeExpectedText};
inline constexpr TQdrError kAlterEnd{30152, kUnexpectedEndText};
inline constexpr TQdrError kUnknownFirstKeyword{30153, kSqlTokenExpectedText};
inline constexpr TQdrError kUnknownFirstToken{30154, kSqlTokenExpectedText};
inline constexpr TQdrError kUnexpectedEnd{30161, kUnexpectedEndText};
inline constexpr TQdrError kTableRefAlias{30177, "Field pseudonym expected, but '%s' found at line %d, column %d"};
inline constexpr TQdrError kInsertEnd{30203, kUnexpectedEndText};
// Gives no position, unlike the other entries for an INSERT statement that ends early.
inline constexpr TQdrError kInsertBlank{30204, kBlankCommandText};
inline constexpr TQdrError kInsertEndAfterInto{30205, kUnexpectedEndText};
// The expected word is an argument here, so a raise passes four arguments, not the three that
// kInsertTableName takes.
inline constexpr TQdrError kInsertInto{30206, kTokenExpectedText};
inline constexpr TQdrError kInsertTableName{30207, kTableNameExpectedText};
inline constexpr TQdrError kInsertTableAfterMemory{30208, kTableNameExpectedText};
inline constexpr TQdrError kInsertEndTable{30209, kUnexpectedEndText};
inline constexpr TQdrError kInsertEndFields{30211, kUnexpectedEndText};
inline constexpr TQdrError kInsertFieldList{30212, kCloseOrCommaExpectedText};
inline constexpr TQdrError kInsertEndValues{30213, kUnexpectedEndText};
inline constexpr TQdrError kInsertValuesOpen{30214, kOpenParenExpectedText};
inline constexpr TQdrError kColumnListOpen{30226, kTokenExpectedText};
inline constexpr TQdrError kColumnName{30227, kFieldNameExpectedText};
inline constexpr TQdrError kColumnType{30228, "Field type expected, but '%s' found at line %d, column %d"};
inline constexpr TQdrError kColumnAttribute{30229, kCloseOrCommaExpectedText};
inline constexpr TQdrError kTableRefName{30230, kTableNameExpectedText};
inline constexpr TQdrError kTableRefAfterMemory{30231, kTableNameExpectedText};
inline constexpr TQdrError kUnknownFieldType{30232, "Unknown field type '%s' at line %d, column %d"};
inline constexpr TQdrError kSizeOpenParen{30233, kOpenParenExpectedText};
inline constexpr TQdrError kSizeNumber{30235, "Decimal constant expected, but '%s' found at line %d, column %d"};
inline constexpr TQdrError kSizeCloseParen{30236, kCloseOrCommaExpectedText};
inline constexpr TQdrError kTableRefPassword{
    30238, "Quoted password expected (for PASSWORD \\\"passwordData\\\"), but '%s' found at line %d, column %d"};
inline constexpr TQdrError kUnexpectedTokenAtEnd{30246, kUnexpectedTokenText};
inline constexpr TQdrError kTableExists{30247, kTableExistsText};
// The reason goes in as one text. QdrFormat copies an argument without scanning it, so a percent
// sign inside the reason does no harm. The entries for dropping, altering, restructuring and
// truncating a table have the same form.
inline constexpr TQdrError kErrorCreatingTable{30248, "Error creating table: '%s'"};
inline constexpr TQdrError kCreateTableBlank{30249, kBlankCommandText};
inline constexpr TQdrError kErrorDroppingTable{30250, "Error dropping table: '%s'"};
// The missing and the wrong keyword after ALTER have separate numbers but one text, so both need a
// found token as their first argument.
inline constexpr TQdrError kAlterActionMissing{30252, kAlterActionText};
inline constexpr TQdrError kAlterActionWrong{30253, kAlterActionText};
inline constexpr TQdrError kModifyFieldNotFound{30259, kFieldNotFoundText};
inline constexpr TQdrError kErrorAlteringTable{30265, "Error altering table: '%s'"};
inline constexpr TQdrError kCreateIndexBlank{30266, kBlankCommandText};
inline constexpr TQdrError kIndexKeywordMissing{30267, kIndexKeywordExpectedText};
inline constexpr TQdrError kIndexKeywordWrong{30268, kIndexKeywordExpectedText};
inline constexpr TQdrError kIndexName{30269, "index name expected, but '%s' found at line %d, column %d"};
inline constexpr TQdrError kCreateIndexOnMissing{30270, kOnExpectedText};
inline constexpr TQdrError kCreateIndexOnWrong{30271, kOnExpectedText};
inline constexpr TQdrError kIndexListOpen{30273, kOpenParenExpectedText};
inline constexpr TQdrError kIndexFieldName{30274, kFieldNameExpectedText};
inline constexpr TQdrError kIndexListClose{30276, kCloseOrCommaExpectedText};
inline constexpr TQdrError kIndexListEnd{30277, kUnexpectedEndText};
inline constexpr TQdrError kAutoincEnd{30290, kUnexpectedEndText};
// 30291 is for an integer out of range. 30292 below covers a token that is not an integer and,
// with another text, a parameter that could not be parsed.
inline constexpr TQdrError kAutoincIntegerRange{30291, kIntegerExpectedText};
inline constexpr TQdrError kAutoincInteger{30292, kIntegerExpectedText};
inline constexpr TQdrError kAutoincIntegerParse{30292, kErrorParsingParamText};
inline constexpr TQdrError kAutoincUnexpectedToken{30294, kUnexpectedTokenText};
inline constexpr TQdrError kUnsupportedAutoinc{30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d"};
// 30297 has two argument lists: line and column for an early end, but the parameter, line and
// column for a parse failure. The arguments must follow the entry, not the number.
inline constexpr TQdrError kDefaultEnd{30297, kUnexpectedEndText};
inline constexpr TQdrError kDefaultParse{30297, kErrorParsingParamText};
inline constexpr TQdrError kDefaultTwice{30299, "default value for column '%s' declared twice"};
inline constexpr TQdrError kRestructureError{30347, "Restructure table error: '%s'"};
inline constexpr TQdrError kFieldExists{30351, "Field by name '%s' already exists"};
// 30352 and 30355 each cover a wrong token and an early end. The first form takes four arguments
// and the second only the line and the column.
inline constexpr TQdrError kAlterRenameTo{30352, kTokenExpectedText};
inline constexpr TQdrError kAlterRenameToEnd{30352, kUnexpectedEndText};
inline constexpr TQdrError kRenameEnd{30353, kUnexpectedEndText};
inline constexpr TQdrError kRenameTableTo{30355, kTokenExpectedText};
inline constexpr TQdrError kRenameTableToEnd{30355, kUnexpectedEndText};
inline constexpr TQdrError kInsertValueParse{30357, kErrorParsingParamText};
inline constexpr TQdrError kParamNotFound{30358, "Value for parameter '%s' not found"};
inline constexpr TQdrError kStartEnd{30459, kUnexpectedEndText};
inline constexpr TQdrError kStartTransactionWord{30460, kTokenExpectedText};
// The five entries from 30485 to 30489 concern the words of the IF EXISTS and IF NOT EXISTS
// clauses. As the expected word is an argument, the number shows the statement and the argument
// shows the word.
inline constexpr TQdrError kDropTableIfExists{30485, kTokenExpectedText};
inline constexpr TQdrError kCreateTableIfNot{30486, kTokenExpectedText};
inline constexpr TQdrError kCreateTableIfExists{30487, kTokenExpectedText};
inline constexpr TQdrError kColumnIfNot{30488, kTokenExpectedText};
inline constexpr TQdrError kColumnIfExists{30489, kTokenExpectedText};
inline constexpr TQdrError kErrorTruncatingTable{30491, "Error truncating table: '%s'"};
inline constexpr TQdrError kInsertTableAfterDot{30493, kTableNameExpectedText};
inline constexpr TQdrError kDropIndexTable{30498, kTableNameExpectedText};
// Each refused kind of statement has its own number, though the argument names the statement too,
// so code can tell them apart without reading the message.
inline constexpr TQdrError kSelectNotSupported{30901, kNotSupportedText};
inline constexpr TQdrError kUpdateNotSupported{30902, kNotSupportedText};
inline constexpr TQdrError kDeleteNotSupported{30903, kNotSupportedText};
inline constexpr TQdrError kInsertSelectNotSupported{30904, kNotSupportedText};
inline constexpr TQdrError kExternalDatabase{30905, "Table references to other database files are not allowed: '%s'"};
inline constexpr TQdrError kNotCarried{30906, "Operation '%s' is not available on this database"};

// --- databases, sessions, datasets and cursors -----------------------------
inline constexpr TQdrError kDataSetNotOpenPost{10029, kDatasetNotOpenedText};
inline constexpr TQdrError kDataSetNotEditingPost{10030, "Dataset is not in insert or edit mode"};
inline constexpr TQdrError kDataSetReadOnlyPost{10032, kDatasetReadOnlyModeText};
inline constexpr TQdrError kDataSetNotOpenDelete{10068, kDatasetNotOpenedText};
inline constexpr TQdrError kDataSetReadOnlyDelete{10069, kDatasetReadOnlyModeText};
inline constexpr TQdrError kBlobStreamReadOnlyDataSet{10107, kDatasetReadOnlyModeText};
inline constexpr TQdrError kBlobStreamNotEditing{10111, kDatasetNotEditInsertText};
inline constexpr TQdrError kBlobStreamNotBlobField{10112, "Field '%s' is not a BLOB field"};
// 10115 covers a value that is too large and a write to a read-only stream. A test on the number
// cannot separate the two; resizing a read-only stream has its own number, 10116.
inline constexpr TQdrError kBlobStreamTooLarge{10115, "BLOB value too large"};
inline constexpr TQdrError kBlobStreamWriteReadOnly{10115, kCannotWriteReadOnlyText};
inline constexpr TQdrError kBlobStreamSizeReadOnly{10116, kCannotWriteReadOnlyText};
inline constexpr TQdrError kCursorNotCreated{20001, "Error creating table handle"};
inline constexpr TQdrError kInvalidSessionName{20002, "Invalid session name '%s'"};
inline constexpr TQdrError kQueryNoStatement{20034, kNoSQLStatementAvailableText};
inline constexpr TQdrError kInvalidIndexName{20046, kInvalidIndexNameText};
inline constexpr TQdrError kDatabaseAlreadyOpen{20092, "Cannot create database. Database is already open"};
inline constexpr TQdrError kAutoincMaxValueExceeded{20160, "Autoinc max value exceeded for field '%s'"};
// Adding and deleting an index, and renaming, creating and deleting a table, each have a number of
// their own. The operation's name is still needed as an argument, since the text would otherwise
// lack it.
inline constexpr TQdrError kAddIndexInTransaction{20175, kCannotPerformOperationDatabaseText};
inline constexpr TQdrError kDeleteIndexInTransaction{20177, kCannotPerformOperationDatabaseText};
inline constexpr TQdrError kRenameTableInTransaction{20181, kCannotPerformOperationDatabaseText};
inline constexpr TQdrError kCreateTableInTransaction{20182, kCannotPerformOperationDatabaseText};
inline constexpr TQdrError kDeleteTableInTransaction{20183, kCannotPerformOperationDatabaseText};
inline constexpr TQdrError kConstraintFieldMissing{30024, kFieldNotText};
inline constexpr TQdrError kConstraintNotNull{30026, kConstraintViolatedValueFieldText};
// Takes three texts: constraint, field and limit. The limit must be turned into a text first, even
// for a numeric field, because an integer does not match %s.
inline constexpr TQdrError kConstraintBelowMin{
    30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'"};
inline constexpr TQdrError kConstraintAboveMax{
    30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'"};
inline constexpr TQdrError kConstraintKindUnchecked{30036, kNotImplementedYetText};
inline constexpr TQdrError kQueryPrepareOpen{30141, "Cannot perform this operation on an open dataset"};
// Gives the same words as kQueryNoStatement (20034), so a statement that is too short and one that
// is absent differ only by number.
inline constexpr TQdrError kQueryStatementTooShort{30142, kNoSQLStatementAvailableText};

}  // namespace traxel::qdrerr
