/*
 * Exercises the picture functions on bytes made in memory and on files in a TempDir. Sample images
 * are drawn with QImage, encoded by Qt, and then recognised, decoded, converted, saved or loaded
 * again. PictureKindOf works from the bytes alone, so the tests set its answer against the Kind
 * string that travels beside them. Where a conversion must fail, the tests look at what is left
 * behind as well as at the error.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QBuffer>
#include <QImageWriter>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "platform/qt/QtPictures.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// A default-constructed Picture has both members empty; the tests use that as the empty picture.
struct Picture {
    std::string Kind;
    Bytes Graphic;
};

// A 7 x 5 image: red left half, blue right half.
QImage SampleImage() {
    // Unequal sides make a swapped width and height show up in the size checks. Columns 0 to 2 are
    // red and 3 to 6 blue, so pixel (0, 0) is red and (6, 4) is blue.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) image.setPixelColor(x, y, Qt::red);
    return image;
}

Bytes Encoded(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return Bytes(out.begin(), out.end());
}

// Qt writes no GIF; this is a complete 1 x 1 GIF89a image.
const Bytes kTinyGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                        0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
                        0x02, 0x44, 0x01, 0x00, 0x3B};
// Only the opening bytes of a metafile: enough to be recognised, with no drawing behind them.
const Bytes kMetafileStart = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00, 0x10, 0x00, 0x20, 0x00};

Bytes ReadFile(const std::string& path) { return OsFile(path, OpenMode::ReadOnly).ReadAll(); }

}  // namespace

TEST(QtPictures, EveryKindIsRecognisedAndDecodes) {
    const QImage sample = SampleImage();
    struct Case {
        const char* format;
        const char* kind;
    } cases[] = {{"BMP", "bmp"}, {"JPEG", "jpg"}, {"PNG", "png"}, {"ICO", "ico"}};
    for (const Case& c : cases) {
        Bytes data = Encoded(sample, c.format);
        EXPECT_EQ(PictureKindOf(data), c.kind);
        QImage decoded = DecodePicture(data);
        // Fatal, because the pixel checks below need an image that has pixels.
        ASSERT_FALSE(decoded.isNull()) << c.kind;
        EXPECT_EQ(decoded.size(), sample.size()) << c.kind;
        // JPEG is lossy and may shift a full 255 a little, hence a threshold instead of an exact
        // colour.
        EXPECT_GT(qRed(decoded.pixel(0, 0)), 200) << c.kind;
        EXPECT_GT(qBlue(decoded.pixel(6, 4)), 200) << c.kind;
    }
    EXPECT_EQ(PictureKindOf(kTinyGif), "gif");
    EXPECT_EQ(DecodePicture(kTinyGif).size(), QSize(1, 1));
}

TEST(QtPictures, MetafileKeepsItsKindButDrawsNothing) {
    TempDir dir;
    Picture p{"wmf", kMetafileStart};
    EXPECT_EQ(PictureKindOf(p.Graphic), "wmf");
    EXPECT_TRUE(PictureImage(p).isNull());
    // The extension agrees with the kind, so saving needs no decoding and the bytes reach the file
    // unchanged.
    ASSERT_TRUE(SavePicture(p, dir.File("bild.wmf")));
    EXPECT_EQ(ReadFile(dir.File("bild.wmf")), kMetafileStart);
}

// A metafile cannot be drawn here: converting it is an error with a clear
// message, the picture keeps its bytes and no blank file takes its place.
TEST(QtPictures, MetafileConversionFailsAndChangesNothing) {
    TempDir dir;
    // Covers both forms, in place and to a file, and also SavePicture, which has to convert when
    // the extension names another kind.
    const std::function<void(Picture&)> conversions[] = {
        [](Picture& p) { ToBitmap(p); },
        [&](Picture& p) { ToBitmap(p, dir.File("a.bmp")); },
        [](Picture& p) { ToJpeg(p, "", 70); },
        [&](Picture& p) { ToJpeg(p, dir.File("b.jpg")); },
        [&](Picture& p) { SavePicture(p, dir.File("c.bmp")); },
        [&](Picture& p) { SavePicture(p, dir.File("d.jpeg")); },
    };
    for (const auto& convert : conversions) {
        Picture p{"wmf", kMetafileStart};
        try {
            convert(p);
            // Records the failure without leaving the loop, so the checks on the picture still
            // run.
            ADD_FAILURE() << "no error for a metafile";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Metafile"), std::string::npos) << e.what();
        }
        EXPECT_EQ(p.Kind, "wmf");
        EXPECT_EQ(p.Graphic, kMetafileStart);
    }
    // "d.jpg" is listed besides "d.jpeg" because a converted JPEG would be written under that
    // name.
    for (const char* name : {"a.bmp", "b.jpg", "c.bmp", "d.jpeg", "d.jpg"}) EXPECT_FALSE(FileExists(dir.File(name))) << name;
    // Damaged picture bytes are refused the same way.
    Picture broken{"jpg", {0xFF, 0xD8, 0xFF, 0x00}};
    EXPECT_THROW(ToBitmap(broken), Exception);
    EXPECT_EQ(broken.Kind, "jpg");
}

TEST(QtPictures, SaveByExtensionConvertsWhenTheKindDiffers) {
    TempDir dir;
    const Bytes jpeg = Encoded(SampleImage(), "JPEG");
    const Bytes png = Encoded(SampleImage(), "PNG");
    struct Case {
        Bytes graphic;
        const char* kind;
        const char* name;
        const char* written;  // file actually written
        const char* writtenKind;
    } cases[] = {
        {jpeg, "jpg", "a.bmp", "a.bmp", "bmp"},
        {png, "png", "b.jpeg", "b.jpg", "jpg"},  // converted JPEG images always end in ".jpg"
        {png, "png", "c.PNG", "c.PNG", "png"},
        {jpeg, "jpg", "d.jpg", "d.jpg", "jpg"},
    };
    for (const Case& c : cases) {
        Picture p{c.kind, c.graphic};
        ASSERT_TRUE(SavePicture(p, dir.File(c.name))) << c.name;
        Bytes written = ReadFile(dir.File(c.written));
        EXPECT_EQ(PictureKindOf(written), c.writtenKind) << c.name;
        EXPECT_EQ(DecodePicture(written).size(), QSize(7, 5)) << c.name;
    }
    // With equal kinds the bytes must match exactly, as encoding a JPEG again would lose quality.
    // "c.PNG" also shows that the extension is compared without regard to case.
    EXPECT_EQ(ReadFile(dir.File("c.PNG")), png);
    EXPECT_EQ(ReadFile(dir.File("d.jpg")), jpeg);
}

TEST(QtPictures, ToJpegWithoutPathReplacesTheGraphic) {
    Picture p{"bmp", Encoded(SampleImage(), "BMP")};
    ASSERT_TRUE(ToJpeg(p, "", 50));
    EXPECT_EQ(p.Kind, "jpg");
    EXPECT_EQ(PictureKindOf(p.Graphic), "jpg");
    EXPECT_EQ(PictureImage(p).size(), QSize(7, 5));
    // A lower quality of a JPEG image goes through a bitmap; an invalid
    // quality means 100, which keeps a JPEG image as it is.
    const Bytes before = p.Graphic;
    ASSERT_TRUE(ToJpeg(p, "", 0));
    EXPECT_EQ(p.Graphic, before);
    Picture empty;
    // An empty picture is reported by false, not by an exception.
    EXPECT_FALSE(ToJpeg(empty));
}

TEST(QtPictures, EmptyPictureBecomesWhiteBitmap) {
    TempDir dir;
    Picture p;
    // The requested ".png" turns into ".bmp" on disk, since the written file is a bitmap.
    ASSERT_TRUE(ToBitmap(p, dir.File("leer.png")));
    QImage written = DecodePicture(ReadFile(dir.File("leer.bmp")));
    ASSERT_EQ(written.size(), QSize(kEmptyBitmapWidth, kEmptyBitmapHeight));
    EXPECT_EQ(written.pixelColor(10, 10), QColor(Qt::white));
    // Unlike ToBitmap, SavePicture makes no substitute for an empty picture: it returns false and
    // creates no file.
    EXPECT_FALSE(SavePicture(p, dir.File("leer.png")));
    EXPECT_FALSE(FileExists(dir.File("leer.png")));
}

TEST(QtPictures, LoadTakesPicturesOnlyAndReportsMissingFiles) {
    TempDir dir;
    {
        // The inner scopes end each OsFile's lifetime before LoadPicture opens the same path.
        OsFile f(dir.File("x.txt"), OpenMode::Create);
        f.WriteAt(0, "hallo", 5);
    }
    {
        OsFile f(dir.File("x.gif"), OpenMode::Create);
        f.WriteAt(0, kTinyGif.data(), kTinyGif.size());
    }
    Picture p{"bmp", {1, 2, 3}};
    // Two ways of failing are kept apart: a file that is no picture gives false and leaves the old
    // kind in place, while a missing file throws.
    EXPECT_FALSE(LoadPicture(p, dir.File("x.txt")));
    EXPECT_EQ(p.Kind, "bmp");
    ASSERT_TRUE(LoadPicture(p, dir.File("x.gif")));
    EXPECT_EQ(p.Kind, "gif");
    EXPECT_EQ(p.Graphic, kTinyGif);
    EXPECT_THROW(LoadPicture(p, dir.File("fehlt.bmp")), std::exception);
}
