/*
 * Follows a window's position and size from the JSON file to the decision to restore it, and back
 * from a live window to the file. Parsing is strict and judges the file as a whole, while the
 * plausibility of a size is judged later, at restore time. Saving turns a snapshot and the
 * previous entry into a new entry, or into nothing. The saver ties these together: events restart
 * a timer, and when it runs out one snapshot is taken and one write is handed on.
 */
#include "host/window_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vorn;

namespace {

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Opening for writing cuts the old content off, and the QFile closes on return, so the text is on
// disk for the next read. A failed ASSERT leaves only this helper; the calling test goes on.
void writeAll(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

} // namespace

TEST(WindowStateFile, ReadingRules) {
    struct Case {
        const char* text;
        std::size_t records;
    };
    // A window is an object with its keys in any order, or an array of exactly five values in the
    // order x, y, w, h, maximized. Unknown keys are ignored, but a missing one is an error.
    // Positions must fit a signed 32-bit integer and sizes an unsigned one: 2147483648 is 2^31,
    // one too many for x, and 4294967296 is 2^32, one too many for w.
    const Case cases[] = {
        {R"({"main":{"x":-10,"y":20,"w":800,"h":600,"maximized":false}})", 1},
        {R"({"main":[-10,20,800,600,true]})", 1},
        {R"({"main":{"maximized":true,"h":1,"w":2,"y":3,"x":4,"extra":"ignored"}})", 1},
        {R"({"main":{"x":1,"y":2,"w":3,"h":4,"maximized":false},"tools":[0,0,300,200,false]})", 2},
        {R"({})", 0},
        // Any bad record empties the whole file.
        {R"({"main":{"x":1,"y":2,"w":3,"h":4,"maximized":"yes"}})", 0},
        {R"({"main":{"x":1,"y":2,"w":3,"h":4}})", 0},
        {R"({"main":{"x":1.5,"y":2,"w":3,"h":4,"maximized":false}})", 0},
        {R"({"main":{"x":1,"y":2,"w":-3,"h":4,"maximized":false}})", 0},
        {R"({"main":{"x":2147483648,"y":2,"w":3,"h":4,"maximized":false}})", 0},
        {R"({"main":{"x":1,"y":2,"w":4294967296,"h":4,"maximized":false}})", 0},
        {R"({"main":[1,2,3,4]})", 0},
        {R"({"main":[1,2,3,4,false,6]})", 0},
        {R"({"main":{"x":1,"y":2,"w":3,"h":4,"maximized":false},"other":null})", 0},
        {R"([1,2,3])", 0},
        {R"({"main":{"x":1,"y":2,"w":3,"h":4,"maxim)", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWindowStates(c.text).entries.size(), c.records) << c.text;

    // The largest width the parser accepts, 2^32 - 1, is kept as it stands. No screen is that
    // wide, but refusing it is left to shouldRestoreSaved().
    const auto s = parseWindowStates(R"({"main":[-10,20,4294967295,600,true]})");
    EXPECT_EQ(s.find("main"), (WinState{-10, 20, 4294967295u, 600, true}));
}

TEST(WindowStateFile, WritesPrettyObjectsAndKeepsOtherLabels) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("windows.json"));
    // "tools" starts in the array form and ahead of "main", so the expected text shows that an
    // untouched label is converted to an object and keeps its place.
    writeAll(path, R"({"tools":[5,6,300,200,false],"main":{"x":0,"y":0,"w":900,"h":700,"maximized":false}})");
    ASSERT_TRUE(writeWindowStateEntry(path, "main", WinState{12, -3, 1000, 640, true}));
    EXPECT_EQ(readAll(path), "{\n"
                             "  \"tools\": {\n"
                             "    \"x\": 5,\n"
                             "    \"y\": 6,\n"
                             "    \"w\": 300,\n"
                             "    \"h\": 200,\n"
                             "    \"maximized\": false\n"
                             "  },\n"
                             "  \"main\": {\n"
                             "    \"x\": 12,\n"
                             "    \"y\": -3,\n"
                             "    \"w\": 1000,\n"
                             "    \"h\": 640,\n"
                             "    \"maximized\": true\n"
                             "  }\n"
                             "}");

    // A damaged file reads as empty and the next save writes only "main".
    writeAll(path, R"({"tools":[5,6,300,200,false],"main":{"x":0,"y":0,"w":900,"h":700,"maximized":1}})");
    // The 1 in place of true spoils the whole file, so "tools" is lost as well, although its own
    // record was good.
    ASSERT_TRUE(writeWindowStateEntry(path, "main", WinState{1, 2, 300, 400, false}));
    const auto after = readWindowStateFile(path);
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.find("main"), (WinState{1, 2, 300, 400, false}));
}

TEST(WindowRestore, SizeAndMonitorProbe) {
    // Edges count as inside at x + width: the probe may land on 1920, although QRect::right()
    // would give 1919 here.
    const std::vector<QRect> monitor{QRect(0, 0, 1920, 1080)};
    struct Case {
        WinState saved;
        // No value means the monitors could not be told, and then the size alone decides. An empty
        // list means there are none, and nothing is restored.
        std::optional<std::vector<QRect>> monitors;
        bool restored;
        const char* why;
    };
    // Sizes from 200 x 150 up to 100,000 pass, then the probe must hit a monitor. For x = -2000
    // and w = 801 it lies at -2000 + 400 = -1600, which only the left monitor covers. For w =
    // 100,000 it lies at -49000 + 50000 = 1000, on screen, but from -40000 at 10000, off it. A
    // width of 2^32 - 1 would give -2147483000 + 2147483647 = 647, hence the upper limit.
    const Case cases[] = {
        {{100, 100, 800, 600, false}, monitor, true, "inside"},
        {{0, 0, 199, 600, false}, monitor, false, "too narrow"},
        {{0, 0, 600, 149, false}, monitor, false, "too low"},
        {{0, 0, 200, 150, false}, monitor, true, "smallest accepted"},
        {{0, 0, 0, 0, true}, monitor, false, "maximised before any normal save"},
        // Probe (x + w/2, y + 40) exactly on the right edge, then one pixel out.
        {{1520, 100, 800, 600, false}, monitor, true, "probe on the right edge"},
        {{1521, 100, 800, 600, false}, monitor, false, "probe one pixel right"},
        {{100, 1040, 800, 600, false}, monitor, true, "probe on the bottom edge"},
        {{100, 1041, 800, 600, false}, monitor, false, "probe one pixel below"},
        {{-2000, 100, 801, 600, false}, monitor, false, "on a monitor that is gone"},
        {{-2000, 100, 801, 600, false}, std::vector<QRect>{QRect(-1920, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
         true, "on the left monitor"},
        // w/2 rounds toward zero: 1521 + 399 = 1920.
        {{1521, 100, 799, 600, false}, monitor, true, "integer division"},
        {{100, 100, 800, 600, false}, std::vector<QRect>{}, false, "no monitors"},
        {{-5000, -5000, 800, 600, false}, std::nullopt, true, "monitors unknown, size fine"},
        {{0, 0, 100, 600, false}, std::nullopt, false, "monitors unknown, too small"},
        // Sizes no screen has: the probe would land on screen by luck.
        {{-2147483000, 100, 4294967295u, 600, false}, monitor, false, "width of 2^32 - 1"},
        {{100, -2147483000, 800, 4294967295u, false}, monitor, false, "height of 2^32 - 1"},
        {{-40000, 100, 100001, 600, false}, monitor, false, "one pixel past 100,000"},
        {{-40000, 100, 100000, 600, false}, monitor, false, "100,000 wide, probe off screen"},
        {{-49000, 100, 100000, 600, false}, monitor, true, "100,000 wide, probe on screen"},
        {{2147483000, 2147483000, 800, 600, false}, std::nullopt, true, "far out, monitors unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldRestoreSaved(c.saved, c.monitors), c.restored) << c.why;
}

TEST(WindowRestore, DefaultSizeFollowsTheScreen) {
    // The window takes 72 % of the width and 78 % of the height: 1920 x 0.72 = 1382.4 and 1080 x
    // 0.78 = 842.4.
    EXPECT_EQ(defaultClientSize(QSize(1920, 1080), 1.0), QSizeF(1382.4, 842.4));
    // The same shares of this screen would be 2764.8 x 1684.8, so the upper limit of 1400 x 900
    // applies.
    EXPECT_EQ(defaultClientSize(QSize(3840, 2160), 1.0), QSizeF(1400, 900));
    // The screen size is divided by the scale first: 3840 x 2160 at 2.0 counts as 1920 x 1080.
    EXPECT_EQ(defaultClientSize(QSize(3840, 2160), 2.0), QSizeF(1382.4, 842.4));
}

TEST(WindowRestore, WhatASaveWrites) {
    const WinState previous{10, 20, 900, 700, false};
    // Maximised: the normal geometry stays, or zeros when there was none.
    EXPECT_EQ(entryToSave({true, QPoint(0, 0), QSize(1920, 1080)}, previous), (WinState{10, 20, 900, 700, true}));
    // Zeros fall below the smallest size accepted for restoring, so such an entry carries the
    // maximised flag but no usable geometry.
    EXPECT_EQ(entryToSave({true, QPoint(0, 0), QSize(1920, 1080)}, std::nullopt), (WinState{0, 0, 0, 0, true}));
    EXPECT_EQ(entryToSave({false, QPoint(-5, 7), QSize(800, 600)}, previous), (WinState{-5, 7, 800, 600, false}));
    // Minimised (no size) or unknown position: nothing is saved.
    EXPECT_EQ(entryToSave({false, QPoint(1, 1), std::nullopt}, previous), std::nullopt);
    EXPECT_EQ(entryToSave({false, std::nullopt, QSize(800, 600)}, previous), std::nullopt);
    // A size of zero is treated like no size at all, so it can't overwrite good geometry.
    EXPECT_EQ(entryToSave({false, QPoint(1, 1), QSize(0, 0)}, previous), std::nullopt);
}

TEST(WindowStateSaver, OneWrite400msAfterTheLastEventOfABurst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("windows.json"));
    // Time moves only through advance(), which makes the 400 ms limit exact and the test free of
    // real waiting.
    VirtualTimerService timers;
    WindowSnapshot now{false, QPoint(0, 0), QSize(800, 600)};
    int probes = 0;
    int writes = 0;
    WindowStateSaver saver(
        timers, path, "main",
        [&] {
            // Counting the probes shows that the window is looked at when the timer runs out and
            // not at each event.
            ++probes;
            return now;
        },
        [&](std::function<void()> work) {
            ++writes;
            // Running the work at once means the file is up to date as soon as advance() returns.
            work(); // the program hands this to the worker pool
        });

    // A drag: a move every 100 ms for a second.
    for (int i = 0; i < 10; ++i) {
        now.pos = QPoint(i * 10, 5);
        // Each call starts the 400 ms wait again, so steps of 100 ms never let it run out.
        saver.noteMoveOrResize();
        timers.advance(100);
    }
    EXPECT_EQ(writes, 0);
    // The last event came at 900 ms and the loop ended at 1000 ms. Another 299 ms makes 399 since
    // that event, and the next one completes the 400.
    timers.advance(299);
    EXPECT_EQ(writes, 0);
    timers.advance(1);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(writes, 1);
    // x is 90 from the last step, i = 9, because the snapshot is taken after the burst.
    EXPECT_EQ(readWindowStateFile(path).find("main"), (WinState{90, 5, 800, 600, false}));
    // The generation goes up by one for each noted event, whether or not a write follows: ten
    // moves, one write.
    EXPECT_EQ(saver.generation(), 10u);

    // Minimising saves nothing; the last normal geometry stays.
    now.size.reset();
    saver.noteMoveOrResize();
    timers.advance(400);
    EXPECT_EQ(readWindowStateFile(path).find("main"), (WinState{90, 5, 800, 600, false}));

    // Maximising keeps the normal geometry and marks it maximised.
    now = {true, QPoint(0, 0), QSize(1920, 1080)};
    saver.noteMoveOrResize();
    timers.advance(400);
    // The snapshot's 1920 x 1080 is not stored. The normal geometry comes from the entry already
    // in the file, so the writes have to build on one another.
    EXPECT_EQ(readWindowStateFile(path).find("main"), (WinState{90, 5, 800, 600, true}));
}
