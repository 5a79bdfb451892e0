/*
 * Checks that watch calls a view at once with the current piece, and afterwards only when a
 * publish changes what its selector returns. Two views on one desk show that a change to one piece
 * leaves the other view alone.
 */
#include "util/watch.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <vector>

using namespace vorn;

namespace {

struct Desk {
    // The list is held by pointer, so a view on it compares which list it is and not what is in
    // it.
    std::shared_ptr<const std::vector<QString>> rows = std::make_shared<const std::vector<QString>>();
    double master = 1;
};

// Brings publish into the public part, so the test can change the state directly.
struct DeskService : Observable<Desk> {
    using Observable<Desk>::publish;
};

} // namespace

TEST(Watch, AViewIsCalledOnlyWhenItsPieceChanges) {
    DeskService desk;
    std::vector<std::size_t> rowCalls;
    std::vector<double> masterCalls;
    auto rows = watch(desk, [](const Desk& d) { return d.rows; },
                      [&](const auto& r) { rowCalls.push_back(r->size()); });
    auto master = watch(desk, [](const Desk& d) { return d.master; }, [&](double m) { masterCalls.push_back(m); });
    EXPECT_EQ(rowCalls, std::vector<std::size_t>{0}); // at once
    EXPECT_EQ(masterCalls, std::vector<double>{1});

    desk.publish([](Desk& d) { d.master = 0.5; }); // the rows are the same list
    desk.publish([](Desk& d) { d.master = 0.5; }); // the same value
    desk.publish([](Desk& d) { d.rows = std::make_shared<const std::vector<QString>>(std::vector{QStringLiteral("a")}); });
    desk.publish([](Desk& d) { d.rows = std::make_shared<const std::vector<QString>>(*d.rows); }); // equal, but new
    EXPECT_EQ(rowCalls, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(masterCalls, (std::vector<double>{1, 0.5}));

    // Dropping the handle ends the view, so the empty list published next adds no fourth call.
    rows.reset();
    desk.publish([](Desk& d) { d.rows = std::make_shared<const std::vector<QString>>(); });
    EXPECT_EQ(rowCalls.size(), 3u);
}
