#pragma once
// The contents of BLOB columns (code 11) and wide memo columns (code 19) as
// stored in the BLOB file. A BLOB value begins with a 16-bit word: with bit
// 0 clear the data are the bytes after it; with bit 0 set a 16-bit length L
// and L bytes of a file name follow, and the data are that file's contents.
// A wide memo value is UTF-16 text without the word.
#include <string>

#include "platform/ByteIO.h"

namespace traxel {

inline constexpr uint16_t kTsrBlobLinkedBit = 1;

struct TTsrBlobContents {
    uint16_t Word = 0;
    Bytes Data;              // the data of an embedded value
    std::string LinkedName;  // the file name of a linked value (UTF-8)
    bool Linked() const { return (Word & kTsrBlobLinkedBit) != 0; }
};

TTsrBlobContents ParseBlobValue(const Bytes& stored);
// An embedded value: the word (bit 0 clear) and the data.
Bytes MakeBlobValue(const Bytes& data, uint16_t word = 0);
// A linked value: the word with bit 0 set, the name's length and the name.
Bytes MakeLinkedBlobValue(const std::string& fileName, uint16_t word = kTsrBlobLinkedBit);

// The data of a linked BLOB. The name is taken relative to the database
// folder and only resolved inside it: an absolute name, a name with a ".."
// part, or a symbolic link leading out of the folder gives no data, like a
// file that does not exist.
Bytes ReadLinkedBlobFile(const std::string& databaseFolder, const std::string& name);

// The column data of a BLOB value: embedded data, or the linked file's.
Bytes BlobColumnData(const Bytes& stored, const std::string& databaseFolder);

// Wide memo values: UTF-16 code units in little-endian pairs.
std::string WideMemoText(const Bytes& stored);
Bytes MakeWideMemoValue(const std::string& utf8);

}  // namespace traxel
