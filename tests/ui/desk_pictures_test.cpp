// The guide's pictures are grabbed by the same code the tests run: a view
// that breaks fails here rather than in the guide.

#include "demo_desk.h"
#include "desk_pictures.h"

#include "widgets/problem_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>

using namespace vorn;

namespace {

// How many colours the rectangle holds, up to a bound.
int coloursIn(const QImage& image, QRect area, int bound) {
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            seen.insert(image.pixel(x, y));
            if (seen.size() >= bound)
                return int(seen.size());
        }
    return int(seen.size());
}

} // namespace

TEST(DeskPictures, TheDeskWithEverythingSoundingIsGrabbedWholeAndDrawn) {
    shots::DemoDesk desk(QStringLiteral(VORN_FIXTURES "/audio"));
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(desk.soundEverything());
    const QImage picture = shots::grabView(desk, shots::View::Desk, QStringLiteral("console"));
    ASSERT_EQ(picture.size(), shots::kPictureSize * picture.devicePixelRatio());
    // The library column with its covers, the desk area with its rows and
    // tiles, and the transport bar with its strips: each drawn, not a flat
    // panel (a window still opening, or a view that fell over, is).
    const int w = picture.width();
    const int h = picture.height();
    const struct {
        const char* part;
        QRect area;
        int atLeast;
    } parts[] = {
        {"library column", QRect(0, 60, w / 5, h / 2), 40},
        {"desk area", QRect(w / 3, 60, w / 3, h / 2), 40},
        {"transport bar", QRect(0, h - 110, w, 100), 40},
    };
    for (const auto& p : parts)
        EXPECT_GE(coloursIn(picture, p.area, p.atLeast), p.atLeast) << p.part;

    // The banner's picture shows the missing file, and grabbing it leaves the desk as it was.
    const QImage banner = shots::grabView(desk, shots::View::Banner, QStringLiteral("console"));
    EXPECT_EQ(banner.size(), picture.size());
    EXPECT_TRUE(banner != picture);
    EXPECT_TRUE(desk.window().banner()->isHidden());
}
