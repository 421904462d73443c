/*
 * Recognises pictures by their leading bytes, decodes them through QImage and converts them to BMP
 * or JPEG. PictureKindOf supplies the kind that loading and decoding depend on, and DecodePicture
 * supplies the image that the converters draw or encode. SavePictureGraphic picks a converter or a
 * plain byte copy from the extension. The converters work on the caller's kind and graphic: with a
 * path the result goes to a file, without one it replaces both. No state is kept between calls.
 */
#include "platform/qt/QtPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Exception.h"
#include "platform/OsFile.h"

namespace traxel {

namespace {

struct PictureSignature {
    const char* kind;
    const uint8_t* bytes;
    size_t size;
};

constexpr uint8_t kBmpMagic[] = {'B', 'M'};
constexpr uint8_t kJpegMagic[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t kMetafileMagic[] = {0xD7, 0xCD, 0xC6, 0x9A};
constexpr uint8_t kIconMagic[] = {0x00, 0x00, 0x01, 0x00};
constexpr uint8_t kGif87Magic[] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kGif89Magic[] = {'G', 'I', 'F', '8', '9', 'a'};
constexpr uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// No signature here is the start of another, so the order of the rows does not affect the match. A
// new kind whose bytes begin like an existing one must stand before it, as the first hit wins.
const PictureSignature kSignatures[] = {
    {"bmp", kBmpMagic, sizeof kBmpMagic},       {"jpg", kJpegMagic, sizeof kJpegMagic},
    {"wmf", kMetafileMagic, sizeof kMetafileMagic}, {"ico", kIconMagic, sizeof kIconMagic},
    {"gif", kGif87Magic, sizeof kGif87Magic},   {"gif", kGif89Magic, sizeof kGif89Magic},
    {"png", kPngMagic, sizeof kPngMagic},
};

std::string LowerExt(const std::string& path) {
    std::string ext = ExtractFileExt(path);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

void WriteFile(const std::string& path, const Bytes& data) {
    OsFile file(path, OpenMode::Create);
    if (!data.empty()) file.WriteAt(0, data.data(), data.size());
    file.Close();
}

// Encodes into memory, so a failed encoding throws before WriteFile touches the disk. Quality -1
// leaves the choice to Qt's image writer.
Bytes Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) throw Exception("Bild kann nicht gespeichert werden: " + writer.errorString().toStdString());
    return Bytes(out.begin(), out.end());
}

// A graphic that is there but cannot be drawn (a metafile, damaged bytes)
// must not turn into a blank bitmap: the blank would be stored or saved in
// place of the real picture and reported as done.
void CheckDrawable(const std::string& kind, const Bytes& graphic, const QImage& decoded) {
    // An empty graphic passes: it becomes the white 200 x 40 bitmap in AsBitmapImage. Bytes that
    // are there but gave a null image go on to an exception.
    if (graphic.empty() || !decoded.isNull()) return;
    if (kind == "wmf" || PictureKindOf(graphic) == "wmf")
        throw Exception("Das Bild kann nicht umgewandelt werden: Metafile-Bilder (wmf) lassen sich hier nicht zeichnen");
    throw Exception("Das Bild kann nicht umgewandelt werden: die Bilddaten lassen sich nicht lesen");
}

// The picture drawn onto a white bitmap of its size.
QImage AsBitmapImage(const std::string& kind, const Bytes& graphic) {
    QImage source = DecodePicture(graphic);
    CheckDrawable(kind, graphic, source);
    QSize size = source.isNull() ? QSize(kEmptyBitmapWidth, kEmptyBitmapHeight) : source.size();
    QImage bitmap(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, and transparent parts of the source let this white
    // show through.
    bitmap.fill(Qt::white);
    if (!source.isNull()) {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, source);
    }
    return bitmap;
}

}  // namespace

std::string PictureKindOf(const Bytes& data) {
    for (const PictureSignature& s : kSignatures)
        if (data.size() >= s.size && std::memcmp(data.data(), s.bytes, s.size) == 0) return s.kind;
    return "";
}

QImage DecodePicture(const Bytes& graphic) {
    if (graphic.empty() || PictureKindOf(graphic) == "wmf") return QImage();
    QImage image;
    // Qt takes the length as an int, so it is capped at INT32_MAX. Bytes that cannot be read leave
    // the image null, which the callers test for.
    image.loadFromData(graphic.data(), int(std::min<size_t>(graphic.size(), size_t(INT32_MAX))));
    return image;
}

bool LoadPictureGraphic(std::string& kind, Bytes& graphic, const std::string& path) {
    OsFile file(path, OpenMode::ReadOnly);
    Bytes data = file.ReadAll();
    std::string found = PictureKindOf(data);
    // A metafile is accepted on its signature alone because DecodePicture returns null for it. The
    // caller's kind and graphic are assigned after this test, so a refused file leaves them
    // untouched.
    if (found.empty() || (found != "wmf" && DecodePicture(data).isNull())) return false;
    kind = found;
    graphic = std::move(data);
    return true;
}

bool ToBitmapGraphic(std::string& kind, Bytes& graphic, const std::string& path) {
    // Outside the catch below: an undrawable picture is an error of its own.
    if (!(kind == "bmp" && !graphic.empty())) CheckDrawable(kind, graphic, DecodePicture(graphic));
    try {
        // Existing bitmap bytes are copied, not encoded again. With a path the picture keeps its
        // kind: a "png" picture saved to a.png writes a.bmp and stays "png".
        Bytes bitmap = kind == "bmp" && !graphic.empty() ? graphic : Encode(AsBitmapImage(kind, graphic), "BMP");
        if (!path.empty()) {
            WriteFile(ChangeFileExt(path, ".bmp"), bitmap);
        } else {
            kind = "bmp";
            graphic = std::move(bitmap);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ToJpegGraphic(std::string& kind, Bytes& graphic, const std::string& path, int quality) {
    if (graphic.empty()) return false;
    if (quality < 1 || quality > 100) quality = kBestJpegQuality;
    Bytes jpeg;
    // At quality 100 a JPEG image is passed on byte for byte, avoiding another lossy round. At
    // quality 80 it is decoded and encoded again below.
    if (kind == "jpg" && quality == kBestJpegQuality) {
        jpeg = graphic;
    } else {
        // Checked before the picture changes, so an undrawable one stays as it was.
        CheckDrawable(kind, graphic, DecodePicture(graphic));
        // The empty path makes this change the caller's picture, even when the JPEG goes to a
        // file. A "jpg" picture saved at quality 80 with a path therefore ends as "bmp" in memory.
        if (kind != "bmp" && !ToBitmapGraphic(kind, graphic, "")) return false;
        QImage image = DecodePicture(graphic);
        if (image.isNull()) return false;
        jpeg = Encode(image, "JPEG", quality);
    }
    if (!path.empty()) {
        WriteFile(ChangeFileExt(path, ".jpg"), jpeg);
    } else {
        kind = "jpg";
        graphic = std::move(jpeg);
    }
    return true;
}

bool SavePictureGraphic(std::string& kind, Bytes& graphic, const std::string& path) {
    const std::string ext = LowerExt(path);
    // An empty graphic ends differently by extension: ".bmp" with a kind other than "bmp" writes
    // the blank white bitmap, while ".jpg" returns false.
    if (ext == ".bmp" && kind != "bmp") return ToBitmapGraphic(kind, graphic, path);
    if ((ext == ".jpg" || ext == ".jpeg") && kind != "jpg") return ToJpegGraphic(kind, graphic, path, kBestJpegQuality);
    if (graphic.empty()) return false;
    WriteFile(path, graphic);
    return true;
}

}  // namespace traxel
