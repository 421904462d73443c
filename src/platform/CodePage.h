#pragma once
// Code pages at the storage boundary. In memory every text is UTF-8; the
// engines and the export files store Windows-1252 (and old Tessera tables the
// DOS code page 850). Conversion happens here and nowhere else.
#include <cstdint>
#include <string>
#include <string_view>

namespace traxel {

// Windows-1252 bytes -> UTF-8. Every byte maps to some character (the five
// bytes that Windows-1252 leaves undefined map to the C1 controls, as Windows
// itself does), so this never fails.
std::string Cp1252ToUtf8(std::string_view ansi);
// The same, appended to `out`: a reader that converts text after text into
// one string keeps its storage instead of allocating a new string each time.
void AppendCp1252ToUtf8(std::string& out, std::string_view ansi);
// The same, replacing the content of `out`: the converted length is worked
// out first and the characters are written straight into the string's own
// storage, so a reader that refills one string per value does not grow it
// piece by piece. `ansi` must not lie inside `out`.
void AssignCp1252ToUtf8(std::string& out, std::string_view ansi);

// UTF-8 -> Windows-1252. A character that Windows-1252 cannot hold becomes
// "?"; *lossless (when given) is set to false in that case so the caller can
// report it. Invalid UTF-8 sequences are taken byte by byte as Windows-1252.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);
// The same written to `out`, at most `capacity` bytes: the conversion of the
// whole text cut there (every character takes one byte, never more than its
// UTF-8 form). Returns the length of the result; the bytes after it, up to
// `capacity`, may have been used on the way. *lossless judges the result.
size_t Utf8ToCp1252Into(std::string_view utf8, char* out, size_t capacity, bool* lossless = nullptr);

// DOS code page 850 bytes -> Windows-1252 bytes through the engine's fixed
// table (the code-page mapping with its 35 overrides for line-drawing and
// control characters).
std::string OemToAnsi(std::string_view oem);
// Windows-1252 bytes -> code page 850 bytes, for writing old-level tables.
std::string AnsiToOem(std::string_view ansi);
uint8_t OemToAnsiByte(uint8_t b);

// UTF-16 little-endian bytes <-> UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16LEToUtf8(const uint8_t* data, size_t units);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view text);

// Decodes one UTF-8 character at text[pos], advancing pos; invalid bytes
// decode as the Windows-1252 character of the byte.
char32_t NextCodePoint(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

// Case mapping of the characters Windows-1252 can hold (a-z, ä/Ä, é/É, ...);
// "ß" and characters outside that set stay as they are.
std::string AnsiLowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);
char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);

// Case-insensitive comparison (result <0, 0, >0), as names of tables, fields
// and indexes compare in both engines.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

}  // namespace traxel
