/*
 * Reads table references, column definitions and index column lists from the tokens of the current
 * statement into table_, columns_ and indexes_. ParseColumnList hands each column to
 * ParseColumnDefinition, which reads the type and then loops over ParseColumnAttribute until a
 * comma, a closing parenthesis or the end of the statement. The methods share one cursor and rely
 * on where the method before left it, so whether a helper stops on its last token or after it is
 * part of its contract. PRIMARY and UNIQUE on a column are kept in indexes_, apart from the column
 * itself.
 */
#include "qdr/sql/TQdrDDLTableManipulation.h"

#include <algorithm>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Number.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

namespace {

constexpr TQdrTokenKinds kPasswordKinds = KindsOf({TQdrTokenKind::tkString, TQdrTokenKind::tkParam});
constexpr TQdrTokenKinds kAliasKinds = KindsOf(
    {TQdrTokenKind::tkName, TQdrTokenKind::tkString, TQdrTokenKind::tkBracketName, TQdrTokenKind::tkParam});
// Strings are left out here, so a quoted alias needs AS. Keywords are in neither alias set, which
// keeps a PASSWORD after the table name from being read as the alias.
constexpr TQdrTokenKinds kBareAliasKinds =
    KindsOf({TQdrTokenKind::tkName, TQdrTokenKind::tkBracketName, TQdrTokenKind::tkParam});
// Keywords are allowed because a type name may also stand in the keyword list.
constexpr TQdrTokenKinds kTypeKinds =
    KindsOf({TQdrTokenKind::tkName, TQdrTokenKind::tkBracketName, TQdrTokenKind::tkKeyword});
constexpr TQdrTokenKinds kAttributeFollowKinds =
    kNameKinds | KindsOf({TQdrTokenKind::tkCloseParen, TQdrTokenKind::tkComma});

// Types whose declaration needs a length: (n).
bool NeedsDeclaredSize(TQdrColumnType t) {
    // The range test depends on the enum order: a type placed between ctChar and ctWideString will
    // need a size too.
    return (t >= TQdrColumnType::ctChar && t <= TQdrColumnType::ctWideString) || t == TQdrColumnType::ctBytes ||
           t == TQdrColumnType::ctVarBytes;
}

// The width an integer type name picks for a column declared AUTOINC.
TQdrColumnType AutoincWidthOf(TQdrColumnType named) {
    // ctInteger gives the plain ctAutoInc, a type that is already autoincrement stays as it is,
    // and ctUnknown means the type cannot count, such as ctChar.
    switch (named) {
        case TQdrColumnType::ctShortInt: return TQdrColumnType::ctAutoIncShortInt;
        case TQdrColumnType::ctSmallInt: return TQdrColumnType::ctAutoIncSmallInt;
        case TQdrColumnType::ctInteger: return TQdrColumnType::ctAutoInc;
        case TQdrColumnType::ctLargeInt: return TQdrColumnType::ctAutoIncLargeInt;
        case TQdrColumnType::ctByte: return TQdrColumnType::ctAutoIncByte;
        case TQdrColumnType::ctWord: return TQdrColumnType::ctAutoIncWord;
        case TQdrColumnType::ctCardinal: return TQdrColumnType::ctAutoIncCardinal;
        default: return IsAutoIncColumnType(named) ? named : TQdrColumnType::ctUnknown;
    }
}

// A text as a double-quoted expression that evaluates to the text itself.
std::string DoubleQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // An inner quote is doubled, so a"b becomes "a""b" and reads back as a"b.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void TQdrDDLTableManipulation::ParseTableReference(const TableRefCodes& codes, bool allowAlias) {
    if (!Found()) FailEnd(qdrerr::kUnexpectedEnd);
    if (!IsAny(kTableNameKinds)) Fail(codes.Name);
    // MEMORY is tested before the name is taken, so as a keyword in first place it is the prefix
    // and a table name has to follow.
    if (IsKw(kw::kMEMORY)) {
        table_.InMemory = true;
        NextExpect(kTableNameKinds, codes.AfterMemory);
    }
    table_.TableName = TokenName();
    Next();
    if (Is(TQdrTokenKind::tkDot)) {
        NextExpect(kTableNameKinds, codes.AfterDot);
        // Only the dot shows that the first name was the database. For db.t, TableName holds db
        // until here, moves to DatabaseFileName and is then replaced by t.
        table_.DatabaseFileName = table_.TableName;
        table_.TableName = TokenName();
        Next();
    }
    if (allowAlias && IsKw(kw::kAS)) {
        NextExpect(kAliasKinds, qdrerr::kTableRefAlias);
        table_.Alias = TokenName();
        Next();
    } else if (allowAlias && IsAny(kBareAliasKinds)) {
        table_.Alias = TokenName();
        Next();
    }
    if (IsKw(kw::kPASSWORD)) {
        NextExpect(kPasswordKinds, qdrerr::kTableRefPassword);
        table_.Password = TokenName();
        Next();
    }
}

// Expects the cursor on a token the caller has already accepted as a name, since the text is taken
// without a further test. The "," or ")" that ends the definition stays current for the caller to
// judge.
void TQdrDDLTableManipulation::ParseColumnDefinition(TSQLFieldDef& def, bool untilEnd) {
    if (IsKw(kw::kIF)) {
        NextRequired();
        if (!IsKw(kw::kNOT)) FailExpected(qdrerr::kColumnIfNot, "NOT");
        NextRequired();
        if (!IsKw(kw::kEXISTS)) FailExpected(qdrerr::kColumnIfExists, "EXISTS");
        NextExpect(kNameKinds, qdrerr::kColumnName);
        def.IfNotExists = true;
    }
    def.Name = Tok().Text;
    NextExpect(kTypeKinds, qdrerr::kColumnType);
    ParseColumnType(def);
    for (;;) {
        if (Is(TQdrTokenKind::tkComma) || Is(TQdrTokenKind::tkCloseParen)) return;
        if (!Found()) {
            if (untilEnd) return;
            FailEnd(qdrerr::kUnexpectedEnd);
        }
        // True means the cursor is already past the attribute, so the loop must not step again or
        // it would lose a token.
        if (ParseColumnAttribute(def)) continue;
        // An attribute that did not read on, or a word that matches none
        // (which is skipped): move on.
        if (!untilEnd) {
            NextExpect(kAttributeFollowKinds, qdrerr::kColumnAttribute);
            continue;
        }
        Next();
        // The end of the statement is accepted here, unlike in a parenthesized list, where the
        // closing parenthesis is still due.
        if (Found() && !IsAny(kAttributeFollowKinds))
            Fail(qdrerr::kColumnAttribute);
    }
}

// Starts on the type name and ends on the token after the whole type, including its size or
// autoincrement options.
void TQdrDDLTableManipulation::ParseColumnType(TSQLFieldDef& def) {
    TQdrColumnType type = ColumnTypeBySqlName(Tok().Text);
    if (type == TQdrColumnType::ctUnknown) Fail(qdrerr::kUnknownFieldType);
    def.ColumnType = type;
    def.Size = 0;
    if (NeedsDeclaredSize(type)) {
        NextExpect(KindsOf({TQdrTokenKind::tkOpenParen}), qdrerr::kSizeOpenParen);
        NextExpect(KindsOf({TQdrTokenKind::tkInteger}), qdrerr::kSizeNumber);
        int64_t size = 0;
        // The size is tested as 64 bits before it is narrowed: 2147483647 passes and 2147483648 is
        // refused. No lower limit is tested because an integer token holds digits only, so the
        // value cannot be negative.
        if (!TryStrToInt64(Tok().Text, size) || size > std::numeric_limits<int32_t>::max())
            Fail(qdrerr::kSizeNumber);
        def.Size = int32_t(size);
        NextExpect(KindsOf({TQdrTokenKind::tkCloseParen}), qdrerr::kSizeCloseParen);
    }
    Next();
    // The options are optional; without a parenthesis the attributes follow at once.
    // ParseAutoincOptions stops on the ")", which the Next() below steps over.
    if (IsAutoIncColumnType(type) && Is(TQdrTokenKind::tkOpenParen)) {
        ParseAutoincOptions(def);
        Next();
    }
}

// Steps to the next token first and leaves the cursor on the number, so callers have to move on
// themselves. endError is raised when the statement ends instead. A sign is a token of its own and
// is refused here.
int64_t TQdrDDLTableManipulation::ReadInteger(const qdrerr::TQdrError& endError) {
    Next();
    if (!Found()) FailEnd(endError);
    if (!Is(TQdrTokenKind::tkInteger)) Fail(qdrerr::kAutoincInteger);
    int64_t value = 0;
    if (!TryStrToInt64(Tok().Text, value)) Fail(qdrerr::kAutoincIntegerRange);
    return value;
}

// Starts on the "(" and returns on the ")". MINVALUE and MAXVALUE in here limit the counter and go
// to the Autoinc fields; the same words after the parentheses set the bounds of the column. Commas
// are skipped, so options may also follow each other without one, and a repeated option overrides
// the earlier one.
void TQdrDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
    for (;;) {
        Next();
        if (!Found()) FailEnd(qdrerr::kAutoincEnd);
        if (Is(TQdrTokenKind::tkCloseParen)) return;
        if (Is(TQdrTokenKind::tkComma)) continue;
        // ReadInteger stays on the number, and the Next() at the top of the loop leaves it.
        if (IsKw(kw::kINCREMENT)) def.AutoincIncrement = ReadInteger(qdrerr::kAutoincEnd);
        else if (IsKw(kw::kINITIALVALUE) || IsKw(kw::kSTARTVALUE)) def.AutoincInitialValue = ReadInteger(qdrerr::kAutoincEnd);
        else if (IsKw(kw::kMINVALUE)) def.AutoincMinValue = ReadInteger(qdrerr::kAutoincEnd);
        else if (IsKw(kw::kMAXVALUE)) def.AutoincMaxValue = ReadInteger(qdrerr::kAutoincEnd);
        else if (IsKw(kw::kNOMINVALUE)) def.AutoincMinValue = 0;
        else if (IsKw(kw::kNOMAXVALUE)) def.AutoincMaxValue = std::numeric_limits<int64_t>::max();
        else if (IsKw(kw::kCYCLED)) def.AutoincCycled = true;
        else if (IsKw(kw::kNOCYCLED)) def.AutoincCycled = false;
        else ParseAutoincTypeName(def);
    }
}

// Takes a token that is no option as the integer type that sets the counter's width: ctSmallInt
// turns ctAutoInc into ctAutoIncSmallInt. Only a column that is still ctAutoInc accepts one, so a
// second type after ctSmallInt is an unexpected token, while a known type without an autoincrement
// form raises the unsupported error.
void TQdrDDLTableManipulation::ParseAutoincTypeName(TSQLFieldDef& def) {
    TQdrColumnType named = ColumnTypeBySqlName(Tok().Text);
    if (named == TQdrColumnType::ctUnknown || def.ColumnType != TQdrColumnType::ctAutoInc)
        Fail(qdrerr::kAutoincUnexpectedToken);
    TQdrColumnType width = AutoincWidthOf(named);
    if (width == TQdrColumnType::ctUnknown) Fail(qdrerr::kUnsupportedAutoinc);
    def.ColumnType = width;
}

// Branches that fall through to the final false leave the cursor on the last token of the
// attribute, and the caller steps over it. Branches that return true have moved past it. A new
// attribute has to follow one of the two ways. False also stands for a word that matches nothing.
bool TQdrDDLTableManipulation::ParseColumnAttribute(TSQLFieldDef& def) {
    if (IsKw(kw::kNOT)) {
        // NULL stays the current token. It is not read again as a plain NULL, which would clear
        // Required, because the caller steps first.
        NextRequired();
        if (!IsKw(kw::kNULL)) Fail(qdrerr::kNotNull);
        def.Required = true;
    } else if (IsKw(kw::kNULL)) {
        def.Required = false;
    } else if (IsKw(kw::kBLOBBLOCKSIZE)) {
        int64_t v = ReadInteger(qdrerr::kUnexpectedEnd);
        // Larger values are held at the limit instead of wrapping: 3000000000 becomes 2147483647.
        def.BlobBlockSize = int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
    } else if (IsKw(kw::kBLOBCOMPRESSIONMODE)) {
        // Out-of-range modes stay out of range, so the check before creation refuses them.
        int64_t v = ReadInteger(qdrerr::kUnexpectedEnd);
        // A bare cast would turn 257 into 1; the clamp makes it 255.
        def.BlobCompressionMode = uint8_t(std::clamp<int64_t>(v, 0, 255));
    } else if (IsKw(kw::kBLOBCOMPRESSIONALGORITHM)) {
        NextRequired();
        def.BlobCompressionAlgorithm = BlobCompressionAlgorithmByName(Tok().Text);
    } else if (IsKw(kw::kDEFAULT)) {
        ParseDefault(def);
        return true;
    } else if (IsKw(kw::kMINVALUE) || IsKw(kw::kMAXVALUE)) {
        // The keyword has to be remembered before Next() moves off it.
        bool min = IsKw(kw::kMINVALUE);
        Next();
        (min ? def.MinValue : def.MaxValue) = ParseBound();
        return true;
    } else if (IsKw(kw::kNOMINVALUE) || IsKw(kw::kNOMAXVALUE)) {
        (IsKw(kw::kNOMINVALUE) ? def.MinValue : def.MaxValue) = TQdrVariant();
        Next();
        return true;
    } else if (IsKw(kw::kPRIMARY)) {
        // The clause names the column by its text, so def.Name must be set before the attributes
        // are read. KEY after PRIMARY may be missing.
        TQdrSQLIndexClause clause;
        clause.Primary = true;
        clause.Columns.push_back({def.Name, false, false});
        indexes_.push_back(clause);
        Next();
        if (IsKw(kw::kKEY)) Next();
        return true;
    } else if (IsKw(kw::kUNIQUE)) {
        TQdrSQLIndexClause clause;
        clause.Unique = true;
        clause.Columns.push_back({def.Name, false, false});
        indexes_.push_back(clause);
        Next();
        return true;
    }
    return false;
}

// Stores the default as the text of an expression, not as a computed value. A string 'it' is kept
// as "it" with its double quotes, NOW in any case is kept as the bare word, and NULL leaves the
// variant empty.
void TQdrDDLTableManipulation::ParseDefault(TSQLFieldDef& def) {
    Next();
    if (!Found()) FailEnd(qdrerr::kDefaultEnd);
    TQdrVariant value;
    bool isWord = Is(TQdrTokenKind::tkKeyword) || Is(TQdrTokenKind::tkName) || Is(TQdrTokenKind::tkString);
    // This test comes before the one for strings, so a quoted 'now' also means the bare word NOW.
    if (isWord && AnsiUpperCase(Tok().Text) == "NOW") {
        value.SetText("NOW", TQdrStorageType::stString);
        Next();
    } else if (Is(TQdrTokenKind::tkString)) {
        value.SetText(DoubleQuoted(Tok().Text), TQdrStorageType::stString);
        Next();
    } else {
        TQdrSQLValue parsed = ParseValue(qdrerr::kDefaultParse);
        if (parsed.ValueKind != TQdrSQLValue::Kind::Null)
            value.SetText(parsed.ValueText(), TQdrStorageType::stString);
    }
    // A repeated DEFAULT is refused only after its value was read, so an error in that value is
    // reported first.
    if (def.DefaultValue) throw EQdrException(qdrerr::kDefaultTwice, {def.Name});
    def.DefaultValue = value;
}

// Starts on the first token of the value. Only integer values are accepted, and they are stored as
// 64 bits whatever the type of the column.
TQdrVariant TQdrDDLTableManipulation::ParseBound() {
    const TToken& at = Tok();
    // The place and text are kept before ParseValue moves the cursor, so the error names the token
    // where the value began.
    std::string text = at.Text;
    int line = at.Line, column = at.Column;
    TQdrSQLValue v = ParseValue(qdrerr::kAutoincIntegerParse);
    if (v.ValueKind != TQdrSQLValue::Kind::Integer)
        throw EQdrException(qdrerr::kAutoincInteger, {text, line, column});
    TQdrVariant bound;
    bound.SetAsInt64(v.Integer, TQdrStorageType::stLargeInt);
    return bound;
}

void TQdrDDLTableManipulation::ParseIndexColumns(TQdrSQLIndexClause& clause, std::string* password) {
    if (!Found()) FailEnd(qdrerr::kIndexListEnd);
    if (!Is(TQdrTokenKind::tkOpenParen)) Fail(qdrerr::kIndexListOpen);
    for (;;) {
        NextExpect(kNameKinds | KindsOf({TQdrTokenKind::tkParam}), qdrerr::kIndexFieldName, qdrerr::kIndexListEnd);
        bool found = false;
        const TToken& peek = lexer_.PeekToken(&found);
        // PASSWORD is the table's password only if a string or parameter follows. In (a, PASSWORD
        // 'x') it sets the password, while in (PASSWORD, a) it is a column of that name.
        if (password && IsKw(kw::kPASSWORD) && found &&
            (peek.Kind == TQdrTokenKind::tkString || peek.Kind == TQdrTokenKind::tkParam)) {
            Next();
            *password = TokenName();
            Next();
        } else {
            if (Is(TQdrTokenKind::tkParam)) Fail(qdrerr::kIndexFieldName);
            TQdrSQLIndexColumn column{Tok().Text, false, false};
            Next();
            // Options may come in any order and number, and the last of a pair wins: ASC DESC
            // gives a descending column.
            for (;; Next()) {
                if (IsKw(kw::kASC)) column.Descending = false;
                else if (IsKw(kw::kDESC)) column.Descending = true;
                else if (IsKw(kw::kCASE)) column.CaseInsensitive = false;
                else if (IsKw(kw::kNOCASE)) column.CaseInsensitive = true;
                else break;
            }
            clause.Columns.push_back(column);
        }
        if (!Found()) FailEnd(qdrerr::kIndexListEnd);
        if (Is(TQdrTokenKind::tkComma)) continue;
        if (Is(TQdrTokenKind::tkCloseParen)) break;
        Fail(qdrerr::kIndexListClose);
    }
    Next();
}

void TQdrDDLTableManipulation::ParseColumnList() {
    if (!Found()) FailEnd(qdrerr::kUnexpectedEnd);
    if (!Is(TQdrTokenKind::tkOpenParen)) {
        // A single column without parentheses.
        if (!IsAny(kNameKinds)) Fail(qdrerr::kColumnName);
        columns_.emplace_back();
        // The reference stays valid because parsing a column adds to indexes_ but not to columns_.
        ParseColumnDefinition(columns_.back(), true);
        return;
    }
    do {
        NextExpect(kNameKinds, qdrerr::kColumnName);
        columns_.emplace_back();
        ParseColumnDefinition(columns_.back());
    } while (Is(TQdrTokenKind::tkComma));
    // Without untilEnd a definition returns only on "," or ")", so the token left behind here is
    // the ")".
    Next();
}

}  // namespace traxel
