#pragma once
// Pictures on Qt's image classes. A picture is its graphic's bytes plus
// their kind ("bmp", "jpg", "wmf", "ico", "gif", "png"); any type with the
// members Kind (text) and Graphic (bytes) serves, so the dataset utilities'
// picture passes straight in. Metafiles have no renderer here: their bytes
// and kind are kept and saved as they are, but they decode to a null image,
// and converting them (ToBitmap, ToJpeg, SavePicture under another kind)
// raises an Exception with a clear message instead of drawing a blank.
#include <string>

#include <QImage>

#include "platform/ByteIO.h"

namespace traxel {

// Size of the bitmap an empty (or undrawable) picture becomes.
constexpr int kEmptyBitmapWidth = 200;
constexpr int kEmptyBitmapHeight = 40;
// JPEG quality used when none or an invalid one is given.
constexpr int kBestJpegQuality = 100;

// The picture kind of the bytes by their signature; empty when they are no
// picture this program knows.
std::string PictureKindOf(const Bytes& data);
// The decoded image; null for metafiles and for bytes that are no picture.
QImage DecodePicture(const Bytes& graphic);

// The working of the templates below, on the picture's two members.
bool LoadPictureGraphic(std::string& kind, Bytes& graphic, const std::string& path);
bool SavePictureGraphic(std::string& kind, Bytes& graphic, const std::string& path);
bool ToBitmapGraphic(std::string& kind, Bytes& graphic, const std::string& path);
bool ToJpegGraphic(std::string& kind, Bytes& graphic, const std::string& path, int quality);

template <typename Picture>
concept PictureLike = requires(Picture& p) {
    { p.Kind } -> std::convertible_to<std::string>;
    { p.Graphic } -> std::convertible_to<Bytes>;
};

template <PictureLike Picture>
QImage PictureImage(const Picture& picture) {
    return DecodePicture(picture.Graphic);
}

// Reads a picture file; false (picture unchanged) when the file holds no
// picture this program knows. File errors raise EInOutError.
template <PictureLike Picture>
bool LoadPicture(Picture& picture, const std::string& path) {
    return LoadPictureGraphic(picture.Kind, picture.Graphic, path);
}

// Saves by the path's extension: ".bmp" for a picture that holds no bitmap
// converts with ToBitmap, ".jpg"/".jpeg" for one that holds no JPEG image
// with ToJpeg at quality 100; otherwise the graphic's bytes are written as
// they are. False when nothing could be saved.
template <PictureLike Picture>
bool SavePicture(Picture& picture, const std::string& path) {
    return SavePictureGraphic(picture.Kind, picture.Graphic, path);
}

// A picture that holds no bitmap is drawn onto a new bitmap of its size
// (200 x 40 without a drawable graphic) filled white first; the bitmap is
// saved under the path with the extension ".bmp", or, without a path,
// becomes the picture's graphic. Errors give false; a graphic that cannot be
// drawn (a metafile) raises an Exception and leaves picture and files as
// they were.
template <PictureLike Picture>
bool ToBitmap(Picture& picture, const std::string& path = "") {
    return ToBitmapGraphic(picture.Kind, picture.Graphic, path);
}

// True when the picture holds a graphic. Quality outside 1 to 100 becomes
// 100. A graphic that is not a bitmap is first made one (the picture itself
// changes) unless it is a JPEG image kept at quality 100; the JPEG image is
// saved under the path with the extension ".jpg", or, without a path,
// becomes the picture's graphic. An undrawable graphic raises as ToBitmap.
template <PictureLike Picture>
bool ToJpeg(Picture& picture, const std::string& path = "", int quality = kBestJpegQuality) {
    return ToJpegGraphic(picture.Kind, picture.Graphic, path, quality);
}

}  // namespace traxel
