/*
 * Checks how an icon tile shows a letter or a picture, and how a dropped or chosen file becomes a
 * picture. Files are first sorted by name, then read through a future that the tests wait for with
 * a running event loop. The result is either a data URL or a Problem, so each test asks which one
 * it holds before taking it out.
 */
#include "desk/picture_requests.h"
#include "widgets/icon_tile.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace vorn;

TEST(IconTile, LetterOrPicture) {
    // Leading blanks are skipped and the letter is made upper case. A null name and one of blanks
    // alone both fall back to "?".
    EXPECT_EQ(IconTile::letterFor(QStringLiteral("  owl")), QStringLiteral("O"));
    EXPECT_EQ(IconTile::letterFor(QString()), QStringLiteral("?"));
    EXPECT_EQ(IconTile::letterFor(QStringLiteral("   ")), QStringLiteral("?"));

    // With a side of 76 the middle pixel is (38, 38), which is sampled below.
    IconTile tile(nullptr, 76);
    EXPECT_EQ(tile.sizeHint(), QSize(76, 76));
    tile.setIcon(Icon::ofColor(QStringLiteral("#60a5fa")), QStringLiteral("owl"));
    EXPECT_FALSE(tile.showsPicture());

    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // The result may be empty, so it is checked before it is dereferenced.
    const auto url = makeThumbnail(bytes);
    ASSERT_TRUE(url);
    tile.setIcon(Icon::ofImage(*url), QStringLiteral("owl"));
    EXPECT_TRUE(tile.showsPicture());
    // The picture fills the tile: the corners are rounded off, the middle is red.
    const QImage shot = tile.grab().toImage();
    EXPECT_GT(QColor(shot.pixel(38, 38)).red(), 240); // WebP is lossy
    EXPECT_LT(QColor(shot.pixel(38, 38)).green(), 20);
    // The picture is pure red with hardly any green, so a green value above 100 can't come from
    // it.
    EXPECT_GT(QColor(shot.pixel(0, 0)).green(), 100); // the rounded corner shows what is behind
}

TEST(PictureDrops, OnlyPicturesCount) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.PNG"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // Both files hold the single byte "x". What tells them apart in the drop checks is the name,
    // and the upper-case "PNG" has to count too.
    for (const QString& p : {photo, notes}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QMimeData onlyNotes;
    onlyNotes.setUrls({QUrl::fromLocalFile(notes)});
    EXPECT_TRUE(hasDroppedFiles(&onlyNotes));
    EXPECT_EQ(droppedPicture(&onlyNotes), std::nullopt);

    QMimeData both;
    // The text file comes first, so the search must go on past a file that is no picture.
    both.setUrls({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(photo)});
    EXPECT_EQ(droppedPicture(&both), photo);

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(hasDroppedFiles(&text));

    // photo.PNG holds no picture: the one picture error.
    auto future = pictureFromDrop(photo);
    // The limit is on the wait: if the future doesn't finish, the test stops here, and result()
    // below can't block.
    ASSERT_TRUE(test::runUntil([&] { return future.isFinished(); }));
    const PictureResult r = future.result();
    ASSERT_TRUE(std::holds_alternative<Problem>(r));
    EXPECT_EQ(std::get<Problem>(r).reason, ProblemReason::PictureFailed);
}

TEST(PictureRequests, AChosenFileIsReadWithItsExtensionsType) {
    QTemporaryDir dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(img.save(photo, "JPEG"));
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // A file with the wrong content and a file that doesn't exist end in the same reason as each
    // other.
    const struct {
        QString path;
        bool picture;
    } cases[] = {{photo, true}, {fake, false}, {dir.filePath(QStringLiteral("gone.png")), false}};
    for (const auto& c : cases) {
        auto future = pictureFromChosenFile(c.path);
        ASSERT_TRUE(test::runUntil([&] { return future.isFinished(); }));
        const PictureResult r = future.result();
        if (c.picture) {
            ASSERT_TRUE(std::holds_alternative<QString>(r)) << c.path.toStdString();
            // A JPEG goes in and WebP comes out: the picture is encoded again and not passed
            // through.
            EXPECT_TRUE(std::get<QString>(r).startsWith(QStringLiteral("data:image/webp;base64,")));
        } else {
            ASSERT_TRUE(std::holds_alternative<Problem>(r)) << c.path.toStdString();
            EXPECT_EQ(std::get<Problem>(r).reason, ProblemReason::PictureFailed);
        }
    }
}
