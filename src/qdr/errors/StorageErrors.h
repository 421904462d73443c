/*
 * Pairs message templates with error numbers, so that a raise site combines one text with the
 * number of the place that failed. The placeholders are printf-style, and arguments must follow
 * their order and type. Numbers are not unique across the header: 20064 and 30445 each go with
 * more than one text, so a handler that sees the number alone cannot name the message. In the
 * operating-system section the texts come first and a shorter list of numbers follows. `inline
 * constexpr` lets many source files include these definitions without clashing at link time.
 */
#pragma once
// Native error numbers and message texts of the database file, the page
// manager, the free-space maps, internal files and the multi-user areas.
// Where several raise sites share one text, each site has its own number.
#include <cstdint>

namespace traxel::qdrerr {

// --- database file and page manager -------------------------------------
inline constexpr char kFileNotOpenedText[] = "Error - database file is not opened.";
// Seven numbers share this text, which has no placeholder, so only the number tells which
// operation met the closed file. They lie in two separate groups, 10459 to 10460 and 30399 to
// 30443, with numbers of other texts inside the second; compare with the names, not with a range.
inline constexpr int32_t kFileNotOpenedGetPage = 10459;
inline constexpr int32_t kFileNotOpenedReadPage = 10460;
inline constexpr int32_t kFileNotOpenedWritePage = 30436;
inline constexpr int32_t kFileNotOpenedHeader = 30437;
inline constexpr int32_t kFileNotOpenedDirect = 30441;
inline constexpr int32_t kFileNotOpenedLock = 30443;
inline constexpr int32_t kFileNotOpenedObjectID = 30399;

inline constexpr char kFileInUseText[] = "Error - database file %s is in use.";
inline constexpr int32_t kFileInUseCreate = 10461;
inline constexpr int32_t kFileInUseOpen = 10462;

// Found value first, expected value second. kInvalidPageTypeText below has the opposite order, so
// an argument list cannot be copied from one to the other.
inline constexpr char kInvalidSignatureText[] = "Invalid file format. Found signature: '%s', expected: '%s'";
inline constexpr int32_t kInvalidSignature = 10470;
inline constexpr char kInvalidPageNoText[] = "Invalid PageNo = %d";
inline constexpr int32_t kInvalidPageNo = 10471;
// Offset first, then page size: 4100 and 4096 give "invalid page offset = 4100, page size = 4096".
inline constexpr char kInvalidPageOffsetText[] = "Error - invalid page offset = %d, page size = %d";
inline constexpr int32_t kInvalidPageOffsetRead = 10476;
inline constexpr int32_t kInvalidPageOffsetWrite = 10477;

inline constexpr char kInvalidPageNumberText[] = "Invalid page number";
// Same value as kBrokenPageChain, so a handler for 20064 gets both a bare bad page number and a
// broken chain.
inline constexpr int32_t kInvalidPageNumber = 20064;
inline constexpr char kInvalidDirtyPageText[] = "Invalid dirty page";
inline constexpr int32_t kInvalidDirtyPage = 20085;
inline constexpr char kCannotWriteUsedPageText[] = "Cannot write used page";
inline constexpr int32_t kCannotWriteUsedPage = 20086;
inline constexpr char kInvalidIndexPageText[] = "Invalid index page";
inline constexpr int32_t kInvalidIndexPage = 20087;
inline constexpr char kCannotRemoveUsedPageText[] = "Cannot remove used page";
inline constexpr int32_t kCannotRemoveUsedPage = 20088;
inline constexpr char kPageUsedByOtherSessionText[] = "Page is used by other session";
inline constexpr int32_t kPageUsedByOtherSession = 20090;
inline constexpr char kNotCommitedPagesText[] = "Cannot free not commited pages";
inline constexpr int32_t kNotCommitedPages = 20097;
inline constexpr char kPagesNotReleasedText[] = "Some session pages are not released";
inline constexpr int32_t kPagesNotReleased = 20152;
// Expected type first, found type second, both integers: 3 and 5 give "Expected type 3, but found
// 5". Swapped arguments would still format without complaint and report the opposite.
inline constexpr char kInvalidPageTypeText[] =
    "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d";
inline constexpr int32_t kInvalidPageType = 20153;
inline constexpr char kInvalidSessionText[] = "Invalid Session ID";
inline constexpr int32_t kInvalidSession = 20186;
inline constexpr char kModifiedExternallyText[] =
    "Cannot write changes. Database file was modified by external application";
inline constexpr int32_t kModifiedExternally = 20196;
inline constexpr char kTablesLockedText[] = "Database tables are locked";
inline constexpr int32_t kTablesLocked = 20210;
inline constexpr char kCannotUnlockTablesText[] = "Cannot unlock database tables";
inline constexpr int32_t kCannotUnlockTables = 20211;

inline constexpr char kDatabaseLockedText[] = "Database is locked";
// The numbers of this text are not one run: 20233 and 20235 fall between them but belong to other
// texts, and kDatabaseLockedOpen lies apart at 20213. A test for 20230 to 20236 would also take in
// failed table locks at commit and mixed open modes.
inline constexpr int32_t kDatabaseLockedTotalPages = 20230;
inline constexpr int32_t kDatabaseLockedAllocate = 20231;
inline constexpr int32_t kDatabaseLockedFree = 20232;
inline constexpr int32_t kDatabaseLockedCommit = 20236;
inline constexpr int32_t kDatabaseLockedOpen = 20213;

inline constexpr char kCommitLocksFailedText[] = "Cannot commit changes. Locks of modified tables failed";
inline constexpr int32_t kCommitLocksFailed = 20233;
inline constexpr char kInvalidDatabaseFormatText[] = "Invalid database format";
inline constexpr int32_t kInvalidDatabaseFormat = 20237;
inline constexpr char kObjectIDLockedText[] = "Cannot get NextObjectID. File area is Locked.";
inline constexpr int32_t kObjectIDLocked = 30401;

// Takes strings, not integers, and the found type comes first. Numeric types as passed to
// kInvalidPageTypeText would be read as pointers by a printf-style formatter.
inline constexpr char kWrongPageTypeText[] = "Wrong page type. Found '%s', but wanted: '%s'";
inline constexpr int32_t kWrongPageTypePfsRead = 30423;
inline constexpr int32_t kWrongPageTypeEamRead = 30424;
inline constexpr int32_t kWrongPageTypePfsFree = 30428;
inline constexpr int32_t kWrongPageTypeEamFree = 30432;
inline constexpr char kPageAlreadyUsedText[] = "Page: %d already used";
inline constexpr int32_t kPageAlreadyUsed = 30425;
inline constexpr char kPageAlreadyFreeText[] = "Page: %d already free";
inline constexpr int32_t kPageAlreadyFree = 30427;
inline constexpr char kPageNotAddressableText[] = "Page: %d cannot be addressed. TotalPageCount=%d";
inline constexpr int32_t kPageNotAddressableUse = 30430;
inline constexpr int32_t kPageNotAddressableFree = 30431;
inline constexpr char kDeleteSystemPageText[] = "Cannot delete PFS or EAM page. PageNo=%d";
inline constexpr int32_t kDeleteSystemPage = 30434;
inline constexpr char kIncorrectPasswordText[] = "Cannot open database because incorrect password";
// The two encryption refusals below reuse this value, so 30445 alone does not mean that a password
// was wrong; the text has to tell.
inline constexpr int32_t kIncorrectPassword = 30445;
inline constexpr char kDecryptCrcText[] = "Decrypt page error. Check CRC failed. PageNo: %d";
inline constexpr int32_t kDecryptCrc = 30446;
inline constexpr char kUnknownPageTypeText[] = "Unknown Page Type: (%d)";
inline constexpr int32_t kUnknownPageType = 30382;

// Encrypted files are refused (the conversion never writes them). The
// texts are this engine's own; the numbers are those of the password check.
inline constexpr char kEncryptedNotSupportedText[] =
    "Cannot open encrypted database file. Database encryption is not supported";
inline constexpr int32_t kEncryptedNotSupported = 30445;
inline constexpr char kCreateEncryptedNotSupportedText[] =
    "Cannot create encrypted database file. Database encryption is not supported";
// Opening and creating differ by text alone. Equal values also cannot be two case labels of one
// switch, so a handler needs a single branch for all the 30445 names.
inline constexpr int32_t kCreateEncryptedNotSupported = 30445;

// A chain of pages that runs out of the file or back into itself.
inline constexpr char kBrokenPageChainText[] =
    "Invalid page chain. Page %d links to page %d. Possibly data is corrupted";
// The first argument is the page that holds the link, the second the page it names: a page 7 that
// points to itself gives "Page 7 links to page 7".
inline constexpr int32_t kBrokenPageChain = 20064;

// --- internal files and multi-user areas ---------------------------------
inline constexpr char kCannotUnlockSessionsText[] = "Cannot unlock sessions file";
// 20094 and 20095 lie between the connect and disconnect numbers and carry other texts, so a range
// test would mix a failed unlock with a refused connection.
inline constexpr int32_t kCannotUnlockSessionsConnect = 20093;
inline constexpr int32_t kCannotUnlockSessionsDisconnect = 20096;
inline constexpr int32_t kCannotUnlockSessionsLockAll = 20240;
inline constexpr int32_t kCannotUnlockSessionsUnlockAll = 20241;
inline constexpr char kMaxConnectionsText[] =
    "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode";
inline constexpr int32_t kMaxConnections = 20094;
inline constexpr char kCannotDisconnectText[] = "Cannot disconnect session";
inline constexpr int32_t kCannotDisconnect = 20095;
// Takes integers with the found type first, so it differs from kInvalidPageTypeText in order and
// from kWrongPageTypeText in argument type.
inline constexpr char kInvalidInternalPageTypeText[] = "Invalid PageType found: %d but wanted: %d";
inline constexpr int32_t kInvalidInternalPageType = 20155;
inline constexpr char kTableLockSessionRangeText[] =
    "Cannot set table lock. Try to repair database or to increase number of allowed connections";
inline constexpr int32_t kTableLockSessionRange = 20200;
inline constexpr char kCannotSetTableLockText[] = "Cannot set table lock";
inline constexpr int32_t kCannotSetTableLock = 20203;
inline constexpr char kMixedModesText[] =
    "Cannot open database in multi-user and signle-user mode at the same time";
inline constexpr int32_t kMixedModes = 20235;
// The placeholder takes the name of the refused operation as a string. Direct and transacted files
// raise separate numbers for the same text, as they do for kInternalFileExistsText.
inline constexpr char kClosedInternalFileText[] = "Cannot perform this operation (%s) on closed internal file";
inline constexpr int32_t kClosedInternalFileDirect = 20156;
inline constexpr int32_t kClosedInternalFileTransacted = 30389;
inline constexpr char kInternalFileExistsText[] = "Cannot create Internal file. File already exists. StartPageNo=%d";
inline constexpr int32_t kInternalFileExistsDirect = 20157;
inline constexpr int32_t kInternalFileExistsTransacted = 30383;
inline constexpr char kWriteAfterEndText[] = "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d";
inline constexpr int32_t kWriteAfterEnd = 20158;
inline constexpr char kSeekBeyondEndText[] = "Seek position bigger then file size. FileSize=%d. Position=%d";
inline constexpr int32_t kSeekBeyondEnd = 20159;
inline constexpr char kTableLocksRemainText[] = "Some table locks still exist";
inline constexpr int32_t kTableLocksRemain = 20201;
inline constexpr char kTableLockNotFoundText[] = "Cannot remove table lock. Lock not found";
inline constexpr int32_t kTableLockNotFound = 20202;
inline constexpr char kCannotReadInternalFileText[] = "Cannot Read internal file. FileSize=%d. ReadSize=%d";
inline constexpr int32_t kCannotReadInternalFile = 30387;
inline constexpr char kShortInternalFileText[] =
    "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d";
inline constexpr int32_t kShortInternalFile = 30388;
inline constexpr char kCompressionErrorText[] = "Table file compression error";
inline constexpr int32_t kCompressionError = 20187;
inline constexpr char kDecompressionErrorText[] = "Table file decompression error. Probably table is corrupted";
inline constexpr int32_t kDecompressionError = 20189;

// --- the operating-system file --------------------------------------------
inline constexpr char kClosedFileText[] = "Cannot perform this operation (%s) on a closed file";
inline constexpr char kOpenedFileText[] = "Cannot perform this operation (%s) on a opened file";
inline constexpr char kBlankFileNameText[] = "Cannot create file with blank FileName";
inline constexpr char kUnknownAccessModeText[] = "Unknown Access mode: '%d'";
inline constexpr char kUnknownShareModeText[] = "Unknown Share mode: '%d'";
inline constexpr char kCannotCreateFileText[] = "Cannot create file: '%s' Error code: %d. ErrorMessage: %s";
inline constexpr char kCannotOpenFileText[] = "Cannot open file:'%s' Error code: %d. ErrorMessage: %s";
inline constexpr char kCannotCloseFileText[] = "Cannot close file:'%s' Error code: %d. ErrorMessage: %s";
// The target size stands between the file name and the error code, which makes four arguments
// where the open and close texts take three.
inline constexpr char kCannotTruncateText[] = "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s";
inline constexpr char kCannotGetSizeText[] = "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s";
// Seven arguments: name, position, count, file position, file size, error code, error message. The
// two literals join into one, and the space that ends the first keeps the sentences apart.
// kCannotWriteText takes the same list, so a change to one order should be made in both.
inline constexpr char kCannotReadText[] =
    "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
    "ErrorMessage: %s";
inline constexpr char kCannotWriteText[] =
    "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
    "ErrorMessage: %s";
inline constexpr char kCannotFlushText[] = "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s";
// The file layer's own raise sites.
inline constexpr int32_t kFileClosed = 10450;
// Seven numbers serve the thirteen texts above, so they do not pair one to one: close, truncate,
// size, read, write and flush have no number named after them.
inline constexpr int32_t kFileOpened = 10451;
inline constexpr int32_t kFileBlankName = 10452;
inline constexpr int32_t kFileUnknownMode = 10453;
inline constexpr int32_t kFileCreate = 10454;
inline constexpr int32_t kFileOpen = 10455;
inline constexpr int32_t kFileIo = 10456;

}  // namespace traxel::qdrerr
