#pragma once

// Pictures as the library stores them: small WebP thumbnails inside data
// URLs, for track covers (128 px) and icon pictures of scenes and pads
// (256 px).
//
// Threading: decoding and encoding block; call them on the worker pool.

#include "library/library_file.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class QImage;
#include <variant>

namespace vorn {

inline constexpr int kCoverSize = 128;
inline constexpr int kIconPictureSize = 256;

// The size a picture of that size is scaled to: down (never up) to fit a
// square of `size`, each side rounded half up and at least 1.
QSize thumbnailSize(const QSize& picture, int size);

// Pictures found in music folders (covers inside the files, folder
// pictures) larger than this are refused before they are decoded: a few KB
// can claim a picture that takes a gigabyte to decode.
inline constexpr int kMaxFoundPictureSide = 10000;
inline constexpr qint64 kMaxFoundPictureBytes = 50LL * 1024 * 1024; // decoded, 4 bytes a pixel
// Whether a picture of that size may be decoded as a cover or folder picture.
bool foundPictureFits(const QSize& size);

// A WebP data URL of the picture scaled to fit `size`, or nothing when the
// bytes are not a picture. The format is detected from the bytes; the media
// type is only a hint. `found`: a picture from a music folder, held to the
// limits above (a picture the user chose is held only to Qt's own limit).
std::optional<QString> makeThumbnail(const QByteArray& bytes, const QString& mediaType = QStringLiteral("image/jpeg"),
                                      int size = kCoverSize, bool found = false);

// The thumbnail of a folder picture, or nothing on any failure.
std::optional<QString> readFolderArt(const QString& path);

// The picture as a WebP data URL at quality 82 ("data:image/webp;base64,…"),
// the form the library keeps pictures in; none when it cannot be encoded.
std::optional<QString> webpDataUrl(const QImage& picture);

// "image/png", "image/jpeg", … by extension; "image/jpeg" for any other.
QString pictureMediaType(const QString& fileName);
// A file is a picture when its media type starts with "image/", or, without
// one, when its extension is png, jpg, jpeg, webp, gif or bmp.
bool isPicture(const QString& fileName, const QString& mediaType = {});

// "not a readable picture", reason "picture-failed".
Problem pictureError(const QString& cause = {});

// The 256-pixel icon picture, or the picture error.
std::variant<QString, Problem> iconPicture(const QByteArray& bytes, const QString& mediaType);
// Reads the file and makes its icon picture; a file that is no picture fails.
std::variant<QString, Problem> iconPictureFromFile(const QString& path, const QString& mediaType = {});

} // namespace vorn
