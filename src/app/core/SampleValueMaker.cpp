/*
 * Produces one column value per call from a seeded random generator and fixed German word lists.
 * Make first settles counters and key columns, which come from the row number or are left to the
 * table, then branches on the type and lets Text choose by column name. The generator is the
 * shared state: each draw moves it on, so a value depends on the calls made before it, and adding
 * or reordering draws changes the values that follow.
 */
#include "app/core/SampleValueMaker.h"

#include <cstdio>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace traxel {

namespace {

const char* const kNames[] = {"Müller", "Meier", "Schmid", "Keller", "Weber", "Huber", "Schneider", "Brühlmann",
                              "Zürcher", "Bösch", "Gächter", "Frei", "Baumann", "Lüthi", "Märki", "Jäggi"};
const char* const kFirstNames[] = {"Hans", "Ursula", "Jürg", "Käthi", "René", "Anna", "Beat", "Françoise",
                                   "Lukas", "Martina", "Rösli", "Peter"};
const char* const kPlaces[] = {"Zürich", "Bern", "Basel", "Genève", "Luzern", "St. Gallen", "Biel", "Thun",
                               "Köniz", "Schaffhausen", "Fribourg", "Chur"};
const char* const kStreets[] = {"Bahnhofstrasse", "Hauptstrasse", "Dorfstrasse", "Seestrasse", "Kirchweg",
                                "Mühlegasse", "Schlösslistrasse", "Gartenweg"};
const char* const kWords[] = {"Lieferung", "Rechnung", "Büromaterial", "Beratung", "Wartung", "Übersetzung",
                              "Größe", "Qualität", "Zubehör", "Montage", "Ersatzteil", "Prüfung"};
const char* const kFirms[] = {"Muster AG", "Alpen Treuhand GmbH", "Bäckerei Süss", "Gärtnerei Grün & Co.",
                              "Schlüsseldienst Öhler", "Rüegg Informatik"};

// The remainder brings an index of any size into the list, so callers can draw from 0 to 999
// without knowing its length: for the 16 names a draw of 37 gives 37 % 16 = 5, "Huber".
template <size_t N>
const char* PickFrom(const char* const (&list)[N], int i) {
    return list[size_t(i) % N];
}

// Cuts a text to at most n characters (not bytes).
std::string Fit(const std::string& s, int n) {
    // A size of zero or less means no limit, not an empty text.
    if (n <= 0) return s;
    std::string out;
    size_t pos = 0;
    int chars = 0;
    while (pos < s.size() && chars < n) {
        // Whole code points are copied, so a multi-byte character is never split: "Zürich" cut to
        // 2 gives "Zü", which is three bytes in UTF-8.
        size_t start = pos;
        NextCodePoint(s, pos);
        out.append(s, start, pos - start);
        ++chars;
    }
    return out;
}

// Row number as a short code unique per row, for key columns as narrow as
// one character.
std::string RowCode(int row, int size) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    int v = row;
    // The loop runs at least once, so row 0 gives "0" and not an empty text; row 35 gives "Z" and
    // row 36 gives "10".
    do {
        s.insert(s.begin(), kDigits[v % 36]);
        v /= 36;
    } while (v > 0);
    // The last digits are kept because they change from row to row. Codes therefore repeat after
    // 36 rows at size 1 and after 1296 rows at size 2.
    if (size > 0 && int(s.size()) > size) s = s.substr(s.size() - size_t(size));
    return s;
}

}  // namespace

SampleValueMaker::SampleValueMaker(uint32_t seed, std::string product, std::string table)
    : rng_(seed), product_(std::move(product)), table_(std::move(table)) {}

bool SampleValueMaker::IsKey(const std::string& column) const {
    static const char* const kKeys[] = {"Projekt/Name", "Tat/Name",     "Person/Uid",    "Status/Id",
                                        "Status/Nr",    "MwSt/MwStC",   "NBUSatz/Code",  "Lohnart/LANr",
                                        "Personal/PersNr", "Version/ID", "Kat/ID",        "Kontxt/ID",
                                        "Titel/Text",   "Waehrung/Waehr"};
    // The table name is part of the lookup because the same column can be a key in one table and
    // plain data in another: "Projekt/Name" is listed, "Firma/Name" is not.
    std::string key = table_ + "/" + column;
    for (const char* k : kKeys)
        if (key == k) return true;
    return false;
}

// The tests run from top to bottom and the first match wins; a column that none of them knows gets
// a word with the row number counted from 1, such as "Montage 1" in row 0. The result may be
// longer than the column, so Make cuts it for VARCHAR.
std::string SampleValueMaker::Text(const std::string& column, int row) {
    if (column == "Name") return PickFrom(kNames, Pick(1000));
    if (column == "Vorname") return PickFrom(kFirstNames, Pick(1000));
    if (column == "Ort" || column == "ArbOrt") return PickFrom(kPlaces, Pick(1000));
    if (column == "Strasse") return std::string(PickFrom(kStreets, Pick(1000))) + " " + std::to_string(1 + Pick(120));
    if (column == "PLZ") return std::to_string(1000 + Pick(8999));
    if (column == "Land") return Chance(80) ? "CH" : "DE";
    if (column == "Firma") return PickFrom(kFirms, Pick(1000));
    if (column == "EMail") return "info" + std::to_string(row) + "@beispiel.ch";
    if (column.find("Tel") == 0 || column == "Mobile" || column == "Fax" || column == "Telefon")
        return "0" + std::to_string(31 + Pick(60)) + " " + std::to_string(100 + Pick(899)) + " " +
               std::to_string(10 + Pick(89)) + " " + std::to_string(10 + Pick(89));
    if (column == "Anrede") return Chance(50) ? "Herr" : "Frau";
    if (column == "Geschlecht") return Chance(50) ? "M" : "W";
    if (column.find("AHV-Nr") == 0) return "756." + std::to_string(1000 + Pick(8999)) + "." + std::to_string(1000 + Pick(8999)) + ".0" + std::to_string(Pick(9));
    return std::string(PickFrom(kWords, Pick(1000))) + " " + std::to_string(row + 1);
}

Variant SampleValueMaker::Make(const std::string& column, const std::string& type, int size, bool notNull, int row) {
    if (type == "AUTOINC") return Variant();  // the table's counter numbers it
    // Keys are settled before the null draws below, so a key column is never null even when the
    // schema allows it, and no random draw is spent on it.
    if (IsKey(column)) {
        if (type == "INTEGER") return Variant(row + 1);
        if (type == "FLOAT") return Variant(double(row + 1));
        // The "K" takes up one character, so the code gets size - 1: row 36 in a column of 10
        // becomes "K10".
        return Variant(Fit(column == "Name" || column == "Text" ? "K" + RowCode(row, size - 1) : RowCode(row, size), size));
    }
    // Every null test asks this first, and && stops there for a NOT NULL column, so such a column
    // spends no draw on the question.
    bool mayBeNull = !notNull;
    if (type == "VARCHAR") {
        if (mayBeNull && Chance(8)) return Variant::Null();
        return Variant(Fit(Text(column, row), size));
    }
    if (type == "INTEGER") {
        if (mayBeNull && Chance(5)) return Variant::Null();
        // Employee numbers stay between 1 and row + 1, so row 4 draws from 1 to 5, in the same
        // numbering from 1 that an INTEGER key gets.
        if (column.find("PersNr") != std::string::npos) return Variant(1 + Pick(std::max(1, row + 1)));
        return Variant(Pick(10000));
    }
    if (type == "FLOAT") {
        if (mayBeNull && Chance(5)) return Variant::Null();
        // Drawing whole hundredths and dividing gives amounts from 0.00 to 99999.99 with two
        // decimals.
        return Variant(double(Pick(10000000)) / 100.0);
    }
    if (type == "LOGICAL") {
        if (mayBeNull && Chance(5)) return Variant::Null();
        return Variant(Chance(50));
    }
    if (type == "DATE" || type == "DATETIME") {
        // Days stop at 28 so that the date exists in every month, February included; the years run
        // from 1995 to 2006.
        if (mayBeNull && Chance(10)) return Variant::Null();
        TDateTime d = EncodeDate(1995 + Pick(12), 1 + Pick(12), 1 + Pick(28));
        // The time is the fraction of a day and is added to the whole day number; hours run from 7
        // to 18.
        if (type == "DATETIME") d += EncodeTime(7 + Pick(12), Pick(60), Pick(60), 0);
        return Variant::FromDateTime(d);
    }
    if (type == "MEMO" || type == "FORMATTEDMEMO") {
        if (mayBeNull && Chance(35)) return Variant::Null();
        std::string memo = "Notiz zu " + Text("Name", row) + "\r\n" + Text(column, row) + ": Größe und Qualität geprüft";
        if (Chance(30)) memo += "\r\nDritte Zeile mit Umlauten: äöü ÄÖÜ ß";
        return Variant(memo);
    }
    // BLOB and GRAPHIC: a small picture in every other record.
    if (mayBeNull && Chance(50)) return Variant::Null();
    return Variant(SmallBitmap(uint8_t(Pick(256)), uint8_t(Pick(256)), uint8_t(Pick(256))));
}

Bytes SampleValueMaker::SmallBitmap(uint8_t red, uint8_t green, uint8_t blue) {
    // A 2 x 2 pixel, 24-bit bitmap: file header, info header, two rows of
    // two pixels each padded to four bytes.
    const int w = 2, h = 2, rowBytes = 8;
    // The pixel data is 16 bytes and starts at 54, after the two headers, so the size field
    // written below is 70.
    const uint32_t dataSize = rowBytes * h, offset = 14 + 40;
    ByteWriter b;
    b.U8('B');
    b.U8('M');
    b.U32(offset + dataSize);
    b.U32(0);
    b.U32(offset);
    b.U32(40);
    b.I32(w);
    b.I32(h);
    b.U16(1);
    b.U16(24);
    b.U32(0);
    b.U32(dataSize);
    b.I32(2835);
    b.I32(2835);
    b.U32(0);
    b.U32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Bitmap pixels are stored blue, green, red, the reverse of the parameter order.
            b.U8(blue);
            b.U8(green);
            b.U8(red);
        }
        // Two pixels take 6 bytes; these 2 bring the row to the 8 that rowBytes counts.
        b.U16(0);
    }
    return b.Take();
}

}  // namespace traxel
