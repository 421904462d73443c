#pragma once
// BLOB fields read and written as bytes, hexadecimal text, files and
// pictures. Each routine gives its empty result at once when the field is
// not a BLOB field, and swallows its own errors.
#include <cstdint>
#include <string>

#include "platform/ByteIO.h"

namespace traxel {

class TDataSet;

// A picture as the utilities hand it to the toolkit: the graphic's bytes and
// their kind ("bmp", "jpg", "wmf", "ico"). The toolkit decodes and shows it.
struct TPicture {
    std::string Kind;
    Bytes Graphic;
    bool Empty() const { return Graphic.empty(); }
    void Clear() {
        Kind.clear();
        Graphic.clear();
    }
};

int64_t BlobSize(TDataSet& dataSet, const std::string& field);
// Kind of the content by its first 12 bytes (HeaderKind); empty for null.
std::string BlobKind(TDataSet& dataSet, const std::string& field);
// The content as upper-case hexadecimal, two characters a byte.
std::string BlobHex(TDataSet& dataSet, const std::string& field);
// Loads hexadecimal text (an optional leading "0x") as the content; an empty
// text does nothing.
bool HexToBlob(const std::string& hex, TDataSet& dataSet, const std::string& field);
// Clears the picture; for a bitmap, JPEG image, metafile or icon the content
// becomes the picture. Returns the content's kind (the picture stays empty
// for other kinds, e.g. "pdf").
std::string BlobToPicture(TDataSet& dataSet, const std::string& field, TPicture& picture);
// A picture into the field ("editadd" first); an empty picture clears the
// field ("edit" first).
bool PictureToBlob(const TPicture& picture, TDataSet& dataSet, const std::string& field);
// Writes the content to the file; false for null.
bool BlobToFile(TDataSet& dataSet, const std::string& field, const std::string& path);
// The file's bytes become the content ("EditAdd" first); an empty path
// clears the field ("Edit" first).
bool FileToBlob(TDataSet& dataSet, const std::string& field, const std::string& path);

}  // namespace traxel
