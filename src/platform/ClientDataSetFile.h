#pragma once
// The client dataset's file format (all integers little-endian):
//
//   magic        6 bytes  96 19 E0 BD 01 00   (the header kind "cds")
//   version      u16      1
//   reserved     u16      0
//   field count  u32
//   per field:   name (u16 length + UTF-8), type u8 (TFieldType order),
//                size i32, precision i32, flags u8 (1 required, 2 read-only)
//   index count  u32
//   per index:   name, fields (u16 length + UTF-8 each), options u32
//   record count u32
//   per record:  presence bitmap (one bit per field, bit set = value present,
//                least significant bit first), then each present value:
//                  integer types  i64
//                  ftBoolean      u8 (0/1)
//                  ftFloat        double (IEEE 754)
//                  currency, BCD  i64, scaled by 10000
//                  date and time  double, days since 1899-12-30
//                  texts, memos   u32 length + UTF-8
//                  bytes, BLOBs   u32 length + bytes
//                  other types    u32 length + the value as text
#include <string>

namespace traxel {

class TClientDataSet;

class ClientDataSetFile {
public:
    static const unsigned char kMagic[6];
    static void Write(TClientDataSet& dataSet, const std::string& path);
    // Fills FieldDefs, IndexDefs and the rows of a closed dataset.
    static void Read(TClientDataSet& dataSet, const std::string& path);
};

}  // namespace traxel
