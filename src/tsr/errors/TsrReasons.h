/*
 * Gives each detailed failure cause a fixed number and offers lookups from that number to its
 * message. Code that fails raises ETsrEngine with one of these constants and an object's name, and
 * the message is derived from the two. A new reason needs a constant here and a row in the text
 * list; without the row its message format is empty. The numbers travel in exceptions and as a
 * session's last reason, so existing ones should keep their values.
 */
#pragma once
// Reason numbers: the engine's detailed failure causes, 1 to 187. A reason's
// text is a format with at most one "%s", replaced by the name of the object
// concerned (a file, index, table or column).
#include <cstdint>
#include <string>

namespace traxel {

namespace tsr_reason {
// The constants are int16_t like the Reason field of ETsrEngine. They are positive here, while a
// session stores its last reason negated, so 1 appears there as -1.
constexpr int16_t CannotOpenFile = 1;
constexpr int16_t ReadFileError = 2;
constexpr int16_t WriteFileError = 3;
constexpr int16_t CannotInsertIntoIndex = 4;
constexpr int16_t CannotDeleteFromIndex = 5;
constexpr int16_t IndexNotFound = 6;
constexpr int16_t InvalidSearchCondition = 7;
constexpr int16_t ImportError = 8;
constexpr int16_t OutputFormatError = 9;
constexpr int16_t CloseFileError = 10;
constexpr int16_t IndexDataTooLarge = 11;
constexpr int16_t OpenIndexError = 12;
constexpr int16_t IndexDoesNotMatchTable = 13;
constexpr int16_t NotADataField = 14;
// The numbering skips 15, and more gaps follow further down. A skipped number has no text, so
// ReasonFormat returns an empty string for it.
constexpr int16_t CannotLinkDatabases = 16;
constexpr int16_t InvalidTextFileHandle = 18;
constexpr int16_t RecordNotFound = 19;
constexpr int16_t ModuleNotFound = 20;
constexpr int16_t IndexFileExists = 22;
constexpr int16_t IndexAlreadyOpen = 23;
constexpr int16_t SyntaxError = 25;
constexpr int16_t InvalidFileName = 26;
// Seen from the dataset layer this is ReasonCode -28, the value by which the converter recognizes
// a table that needs repair. Changing the number would break that test.
constexpr int16_t InconsistentIndex = 28;
constexpr int16_t WrongProgramVersion = 29;
constexpr int16_t NotUnique = 30;
constexpr int16_t CannotOpenMemoFile = 31;
constexpr int16_t MemoBlobNotAllowed = 32;
constexpr int16_t WriteMemoError = 33;
constexpr int16_t PermissionDenied = 34;
constexpr int16_t TableAlreadyOpen = 35;
constexpr int16_t InvalidTableAccess = 36;
constexpr int16_t FileNotFoundOrDenied = 37;
constexpr int16_t InvalidCredentials = 38;
constexpr int16_t ExpressionIncomplete = 41;
constexpr int16_t OperatorNotAllowed = 42;
// Has nearly the same wording as ValueExceedsRange (81), but the two are separate numbers, so code
// that tests for one does not catch the other.
constexpr int16_t ValueOutOfRange = 43;
constexpr int16_t TypeMismatch = 44;
constexpr int16_t TokenNotAllowed = 45;
constexpr int16_t InvalidNumber = 46;
constexpr int16_t NullNotAccepted = 47;
constexpr int16_t LogicalOperandMissing = 48;
constexpr int16_t InvalidParameter = 49;
constexpr int16_t UnknownIdentifier = 50;
constexpr int16_t ArrayExpected = 51;
// The name argument carries the detail for this reason, as its format ends in "%s". tsr_result has
// a constant of the same name for result codes, so keep the namespace qualifier when using either.
constexpr int16_t UnknownError = 52;
constexpr int16_t TooManyVariables = 53;
constexpr int16_t EqualsMissing = 54;
constexpr int16_t NumberExpected = 55;
// The name is the missing token itself: passing endif yields "endif" expected, with the quotation
// marks coming from the format.
constexpr int16_t TokenExpected = 56;
constexpr int16_t ColumnCountMismatch = 57;
constexpr int16_t InvalidTableName = 58;
constexpr int16_t TooManyColumns = 59;
constexpr int16_t ExpressionTooComplex = 60;
constexpr int16_t TooManyIndexLevels = 61;
constexpr int16_t NoRecordIdColumn = 64;
constexpr int16_t LinkTableNotFound = 65;
constexpr int16_t NoRestructureRight = 66;
constexpr int16_t TooManyIndexes = 67;
constexpr int16_t EmptySelection = 68;
constexpr int16_t MissingFormula = 69;
constexpr int16_t InvalidRangeConstraint = 70;
constexpr int16_t DuplicateIdentifier = 71;
constexpr int16_t TableFileExists = 72;
constexpr int16_t TooManyLinkFields = 73;
constexpr int16_t TooManyDigits = 74;
constexpr int16_t ExpressionTooLong = 75;
constexpr int16_t MultipleAutoInc = 76;
constexpr int16_t NotEnoughPlaceHolders = 77;
constexpr int16_t TooManyPlaceHolders = 78;
constexpr int16_t RightMarginTooSmall = 79;
constexpr int16_t MultipleStandardIndexes = 80;
constexpr int16_t ValueExceedsRange = 81;
constexpr int16_t CommandNotAllowed = 82;
constexpr int16_t DataFieldNotFound = 83;
constexpr int16_t NoStandardIndex = 84;
constexpr int16_t DefinitionMissing = 85;
constexpr int16_t ReportBandOrder = 86;
constexpr int16_t InvalidAccess = 87;
constexpr int16_t TableNotFound = 88;
constexpr int16_t VariableExpected = 89;
// Its format has no "%s", unlike that of ReadIndexError, so the index name does not show in the
// message and has to be read from the exception's Name.
constexpr int16_t WriteIndexError = 90;
constexpr int16_t ReadIndexError = 91;
constexpr int16_t SubreportEndMissing = 92;
constexpr int16_t KeywordNotAllowed = 93;
constexpr int16_t TooManyTables = 94;
constexpr int16_t IndexCorrupt = 95;
constexpr int16_t BlockNotTerminated = 97;
constexpr int16_t InvalidIndexSpecification = 98;
constexpr int16_t NotEnoughMemory = 99;
constexpr int16_t LocalProcedures = 101;
constexpr int16_t EndprocExpected = 102;
// Covers use by this or another application. TableLocked (104) stands for a lock of another
// session, and TableStillAccessed (175) for access by the current session itself.
constexpr int16_t TableInUse = 103;
constexpr int16_t TableLocked = 104;
constexpr int16_t RecordBeingEdited = 105;
constexpr int16_t LoginError = 106;
constexpr int16_t InvalidConnectionId = 107;
constexpr int16_t Timeout = 108;
constexpr int16_t NetworkError = 109;
constexpr int16_t LockingError = 110;
constexpr int16_t CannotOpenBlobFile = 111;
constexpr int16_t MemoFileDamaged = 112;
constexpr int16_t BlobFileDamaged = 113;
constexpr int16_t OperationCanceled = 114;
constexpr int16_t NoWriteAccess = 115;
constexpr int16_t IndexInUse = 116;
constexpr int16_t NotSupportedByLevel = 117;
constexpr int16_t ExternalProcedureFailed = 118;
constexpr int16_t ExternalProcedureNotFound = 119;
constexpr int16_t OdbcInitError = 120;
constexpr int16_t OdbcOpenError = 121;
constexpr int16_t SqlQueryError = 122;
// Wraps foreign exception text: the name argument is the message to show after "Exception: ".
constexpr int16_t ExceptionText = 123;
constexpr int16_t OldTableVersion = 124;
constexpr int16_t AssignToConstant = 125;
constexpr int16_t ObjectNeeded = 126;
constexpr int16_t ArrayTooLarge = 127;
constexpr int16_t FullTextConditionError = 128;
constexpr int16_t UnknownDbaseVersion = 129;
constexpr int16_t FileInUse = 130;
constexpr int16_t UnknownClass = 132;
constexpr int16_t InvalidObjectReference = 133;
constexpr int16_t UnknownTableVersion = 134;
// Its format is just "%s", so the name argument is the complete message. Use it when the text is
// already finished.
constexpr int16_t PlainText = 135;
constexpr int16_t MemberNotFound = 136;
constexpr int16_t InvalidDate = 137;
constexpr int16_t LanguageDriverNotFound = 138;
constexpr int16_t AggregateNotNumeric = 139;
constexpr int16_t InvalidTime = 140;
constexpr int16_t CreateFileDenied = 141;
constexpr int16_t ReadFileDenied = 142;
constexpr int16_t ZeroFieldSize = 143;
constexpr int16_t UnknownFieldType = 144;
constexpr int16_t AutoIncUndefined = 145;
constexpr int16_t IncompatibleJoin = 146;
constexpr int16_t MixedLanguageDrivers = 147;
constexpr int16_t CreateIndexDenied = 149;
constexpr int16_t TooManyValues = 150;
constexpr int16_t InvalidEquateJoin = 151;
constexpr int16_t DbaseStructureUnsupported = 152;
constexpr int16_t ExternalTableError = 153;
constexpr int16_t RelationTableNotOpened = 154;
constexpr int16_t FileNotDeleted = 155;
constexpr int16_t MemoBlobTooLarge = 156;
constexpr int16_t AutoIncModified = 157;
constexpr int16_t InvalidTimestamp = 158;
constexpr int16_t LanguageDriverUnsupported = 159;
constexpr int16_t NoWritePermission = 160;
constexpr int16_t NoValue = 161;
constexpr int16_t WrongFieldType = 162;
constexpr int16_t UnknownVariableType = 164;
constexpr int16_t OleCallError = 165;
constexpr int16_t RecursiveModule = 166;
constexpr int16_t ConstraintViolated = 167;
constexpr int16_t BlobFieldExpected = 168;
constexpr int16_t MemoFieldExpected = 169;
constexpr int16_t TableHasLocks = 170;
constexpr int16_t CapacityReached = 171;
constexpr int16_t NonAggregateNotGrouped = 172;
constexpr int16_t InvalidColumnIdentifier = 173;
constexpr int16_t AmbiguousIdentifier = 174;
constexpr int16_t TableStillAccessed = 175;
constexpr int16_t InvalidIndexName = 176;
constexpr int16_t NotEnoughArguments = 177;
constexpr int16_t DivisionByZero = 178;
constexpr int16_t ParentRowMissing = 179;
constexpr int16_t IntegrityViolated = 180;
constexpr int16_t NotInEditMode = 181;
constexpr int16_t CursorNotOnRecord = 182;
constexpr int16_t TransactionRunning = 183;
constexpr int16_t ParentTableNotFound = 184;
constexpr int16_t InvalidLockFile = 185;
constexpr int16_t InvalidPassword = 186;
constexpr int16_t FeatureNotSupported = 187;
// First and Last are not reasons but the inclusive bounds that ReasonFormat checks before it reads
// its table.
constexpr int16_t First = 1;
// Must equal the highest reason number, because the lookup table is sized Last + 1. A reason added
// above it without raising this value would be written outside that table. Not every number up to
// here is in use.
constexpr int16_t Last = 187;
// Passed to SetLastReason to clear the stored texts only.
constexpr int16_t ClearTexts = 9999;
}  // namespace tsr_reason

// The reason's format text; empty for numbers without a text (the table has
// gaps) and for numbers outside 1 to 187.
std::string ReasonFormat(int reason);
// The reason's text with "%s" replaced by name.
std::string ReasonText(int reason, const std::string& name);
// Number of reasons that have a text.
int ReasonTextCount();

}  // namespace traxel
