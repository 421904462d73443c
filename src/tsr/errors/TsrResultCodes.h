#pragma once
// Result codes of the engine's call interface. Every call answers a signed
// 16-bit result: 0 or positive for success, negative for failure. The dataset
// layer turns a negative result into an ETesseraError whose message carries
// the code's text (see ResultText).
#include <cstdint>
#include <string>

namespace traxel {

namespace tsr_result {
constexpr int16_t UnknownError = 1;
constexpr int16_t NoError = 0;
constexpr int16_t CannotOpenTable = -1;
constexpr int16_t OutOfMemory = -2;
constexpr int16_t CannotOpenModule = -3;
constexpr int16_t RecordInvalid = -5;
constexpr int16_t InvalidExpression = -7;
constexpr int16_t UnknownTableColumn = -10;
constexpr int16_t RecordDoesNotExist = -11;
constexpr int16_t WrongPassword = -12;
constexpr int16_t CouldNotCreateTable = -14;
constexpr int16_t InvalidAccess = -15;
constexpr int16_t IndexDoesNotExist = -16;
constexpr int16_t InvalidRelationHandle = -17;
constexpr int16_t InvalidIndexDefinition = -18;
constexpr int16_t NotInThisContext = -19;
constexpr int16_t CannotDeleteRecord = -20;
constexpr int16_t RestructureFailed = -21;
constexpr int16_t NoRecordIdColumn = -22;
constexpr int16_t WrongColumnType = -23;
constexpr int16_t CouldNotWriteRecord = -25;
constexpr int16_t UniqueViolation = -26;
constexpr int16_t IndexStillInUse = -27;
constexpr int16_t TableReadOnly = -30;
constexpr int16_t TableAccessNotPossible = -31;
constexpr int16_t IndexNotAvailable = -32;
constexpr int16_t RecordIsNull = -33;
constexpr int16_t RecordUnchanged = -38;
constexpr int16_t ProcedureDoesNotExist = -40;
constexpr int16_t ModuleDoesNotExist = -41;
constexpr int16_t ProcedureAlreadyExists = -42;
constexpr int16_t InvalidIdentifier = -43;
constexpr int16_t InvalidSearchCondition = -44;
constexpr int16_t RelationAlreadyOpen = -45;
constexpr int16_t SqlExecutionError = -46;
constexpr int16_t TableLocked = -47;
constexpr int16_t CannotDeleteIndex = -48;
constexpr int16_t CouldNotCloseRelation = -49;
constexpr int16_t InvalidEquateJoin = -50;
constexpr int16_t CouldNotDeleteTable = -51;
constexpr int16_t RelationTableNotFound = -52;
constexpr int16_t CouldNotCreateSession = -53;
constexpr int16_t FileExistsOrNoAccess = -54;
constexpr int16_t TransferAlreadyActive = -55;
constexpr int16_t NoActiveTransfer = -56;
constexpr int16_t RecordNotInEditMode = -57;
constexpr int16_t DatabaseNotFound = -58;
constexpr int16_t SqlSyntaxError = -59;
constexpr int16_t CannotExecuteSql = -60;
constexpr int16_t CompilerError = -61;
constexpr int16_t ProgramExecutionError = -62;
constexpr int16_t TransactionError = -63;
constexpr int16_t SqlNotPrepared = -64;
constexpr int16_t EngineError = -100;
constexpr int16_t InvalidTableHandle = -101;
constexpr int16_t InternalEngineError = -102;
constexpr int16_t InvalidStatementHandle = -104;
constexpr int16_t InvalidSessionHandle = -105;
constexpr int16_t ServerUnreachable = -106;
constexpr int16_t NotSupportedByServer = -107;
constexpr int16_t CommunicationError = -108;
constexpr int16_t ReadError = -201;
constexpr int16_t UnspecifiedError = -203;
constexpr int16_t ExportFailed = -204;
constexpr int16_t ImportFailed = -205;}  // namespace tsr_result

// The text of a result code; a code without an entry answers the text of
// code 1, "Unknown error".
std::string ResultText(int code);
// Number of entries in the result table (for checks of its completeness).
int ResultTextCount();

}  // namespace traxel
