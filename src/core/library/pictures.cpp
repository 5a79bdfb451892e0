/*
 * Shrinks encoded pictures and re-encodes them as WebP data URLs. Folder art and icon pictures
 * both end in makeThumbnail, which decodes and scales, then hands the image to webpDataUrl; the
 * two paths differ in target size and in whether the limits for found pictures apply. A failure
 * travels up as an empty optional, and only the icon functions turn it into a Problem.
 */
#include "library/pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace vorn {

namespace {
// A name without a dot comes back whole, so a file called just "png" counts as having that
// extension.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}
} // namespace

QSize thumbnailSize(const QSize& picture, int size) {
    const int longer = std::max(picture.width(), picture.height());
    if (longer <= 0)
        return {};
    // The cap at 1.0 keeps small pictures at their own size. For 1000x500 and size 128 the scale
    // is 0.128, giving 128x64; for 1000x3 the short side would round to 0 and is raised to 1.
    const double s = std::min(1.0, double(size) / double(longer));
    const auto side = [s](int v) { return std::max(1, int(std::floor(v * s + 0.5))); };
    return {side(picture.width()), side(picture.height())};
}

bool foundPictureFits(const QSize& size) {
    // Both limits must hold, and the byte limit is often the tighter: a picture 10000 wide passes
    // at 1310 high (52,400,000 bytes) but not at 1311 (52,440,000 against 52,428,800).
    return size.width() <= kMaxFoundPictureSide && size.height() <= kMaxFoundPictureSide
        && qint64(size.width()) * size.height() * 4 <= kMaxFoundPictureBytes;
}

std::optional<QString> makeThumbnail(const QByteArray& bytes, const QString& mediaType, int size, bool found) {
    Q_UNUSED(mediaType); // the bytes say what they are
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&input);
    // Orientation noted in the picture's metadata is not applied, so the decoded sides match the
    // header size the target is worked out from.
    reader.setAutoTransform(false);
    const QSize original = reader.size(); // from the header, before any decoding
    if (found && original.isValid() && !foundPictureFits(original))
        return std::nullopt;
    QImage picture;
    if (original.isValid()) {
        const QSize target = thumbnailSize(original, size);
        reader.setScaledSize(target); // lets JPEG decode straight at the smaller size
        if (!reader.read(&picture))
            return std::nullopt;
        // Catches a decoder that gave back another size than the one asked for.
        if (picture.size() != target)
            picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // The header gave no size here, so the limits can only be checked once the picture is
        // decoded.
        if (!reader.read(&picture) || picture.isNull() || (found && !foundPictureFits(picture.size())))
            return std::nullopt;
        const QSize target = thumbnailSize(picture.size(), size);
        if (target.isEmpty())
            return std::nullopt;
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return webpDataUrl(picture);
}

std::optional<QString> webpDataUrl(const QImage& picture) {
    if (picture.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer output(&encoded);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "webp");
    writer.setQuality(82);
    // Fails also when Qt has no WebP plugin to write with; no thumbnail can be made then.
    if (!writer.write(picture))
        return std::nullopt;
    return QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(encoded.toBase64());
}

std::optional<QString> readFolderArt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return makeThumbnail(f.readAll(), pictureMediaType(path), kCoverSize, true);
}

QString pictureMediaType(const QString& fileName) {
    const QString ext = extensionOf(fileName);
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

bool isPicture(const QString& fileName, const QString& mediaType) {
    if (fileName.isEmpty())
        return false;
    // Another media type does not rule the file out: "a.png" with "text/plain" still passes by its
    // extension below.
    if (mediaType.startsWith(QLatin1String("image/")))
        return true;
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};
    return extensions.contains(extensionOf(fileName));
}

Problem pictureError(const QString& cause) {
    return {ProblemReason::PictureFailed, QStringLiteral("not a readable picture"), cause};
}

std::variant<QString, Problem> iconPicture(const QByteArray& bytes, const QString& mediaType) {
    if (auto url = makeThumbnail(bytes, mediaType, kIconPictureSize))
        return *url;
    return pictureError();
}

std::variant<QString, Problem> iconPictureFromFile(const QString& path, const QString& mediaType) {
    if (!isPicture(path, mediaType))
        return pictureError(path);
    QFile f(path);
    // The cause carries the path and the system's reason, while the message stays the same for
    // each picture failure.
    if (!f.open(QIODevice::ReadOnly))
        return pictureError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return iconPicture(f.readAll(), mediaType.isEmpty() ? pictureMediaType(path) : mediaType);
}

} // namespace vorn
