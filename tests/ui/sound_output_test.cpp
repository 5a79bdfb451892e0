/*
 * Drives the sound output settings section with a scripted device list, a recorder for chosen
 * names and a player that publishes hand-made output states. Listing runs as a coroutine, so a
 * test spins the event loop until the combo box has filled before it looks at it. What the player
 * publishes is read back as the section's displayed texts. The second half checks how a UTC build
 * time is worded in a given zone.
 */
#include "settings/sound_output.h"

#include "util/preferences.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace vorn;

namespace {

struct FakePlayer : Observable<PlayerState> {
    void output(OutputInfo info) { publish([&](PlayerState& s) { s.output = std::move(info); }); }
};

// Members are destroyed in reverse order, so the section goes before the player, the preferences
// and the recorders its callbacks reach through `this`. The directory stands before the
// preferences because their path is built from it.
struct SoundOutputTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    FakePlayer player;
    std::vector<OutputDevice> devices{{QStringLiteral("USB \"Audio\" / 2"), QStringLiteral("ALSA"), 2, 48000},
                                      {QStringLiteral("system"), QStringLiteral("JACK"), 2, 48000}};
    int listings = 0;
    QStringList chosen;
    std::unique_ptr<SoundOutputSection> section;

    void make() {
        section = std::make_unique<SoundOutputSection>(
            OutputControl{&player,
                          [this]() -> QCoro::Task<std::vector<OutputDevice>> {
                              ++listings;
                              // The returned vector is a copy, so `devices` stays intact for the
                              // next listing and a test can change it in between.
                              std::vector<OutputDevice> found = devices;
                              co_return found;
                          },
                          [this](const QString& name) { chosen << name; }},
            prefs);
        section->show();
    }
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < section->deviceList()->count(); ++i)
            out << section->deviceList()->itemText(i);
        return out;
    }
};

TEST_F(SoundOutputTest, ChoosingADeviceStoresAndAppliesIt) {
    make();
    ASSERT_TRUE(test::runUntil([&] { return section->deviceList()->count() == 3; }));
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Default output"), QStringLiteral("USB \"Audio\" / 2 (ALSA)"),
                                    QStringLiteral("system (JACK)")}));
    EXPECT_EQ(section->deviceList()->currentIndex(), 0);
    EXPECT_EQ(section->deviceList()->accessibleName(), QStringLiteral("Output device"));
    // Setting the index from code would not emit `activated`, so the test emits the user's signal
    // itself. Row 0 is the default output, which makes row 2 `devices[1]`; its bare name is stored
    // and applied, without the "(JACK)" of the label.
    Q_EMIT section->deviceList()->activated(2);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("system")});
    EXPECT_EQ(prefs.get(QString::fromLatin1(kPrefOutputDevice)), QStringLiteral("system"));
    Q_EMIT section->deviceList()->activated(0);
    EXPECT_EQ(chosen.back(), QString());

    // "Look again" lists anew; a chosen device that went away stays chosen, and says so.
    prefs.set(QString::fromLatin1(kPrefOutputDevice), QStringLiteral("system"));
    devices.pop_back();
    section->lookAgain()->click();
    // The wait is on the label, since a higher listing count would not yet mean the combo box was
    // refilled.
    ASSERT_TRUE(test::runUntil([&] { return items().contains(QStringLiteral("system (not connected)")); }));
    EXPECT_EQ(section->deviceList()->currentText(), QStringLiteral("system (not connected)"));
    EXPECT_GE(listings, 2);
}

TEST_F(SoundOutputTest, WhatTheDeskPlaysOnNow) {
    make();
    OutputInfo info;
    info.driver = QStringLiteral("null");
    info.rateHz = 48000;
    // Latency is rounded to one decimal, 21.333 to 21.3, and render times turn from microseconds
    // into milliseconds: 2100 gives 2.1 and 400 gives 0.4.
    info.latencyMs = 21.333;
    info.highLatency = true;
    info.underruns = 3;
    info.renderMaxUs = 2100;
    info.renderP999Us = 400;
    info.silentReason = QString::fromLatin1(kNoDevice);
    info.missingDevice = QStringLiteral("USB Audio");
    player.output(info);
    EXPECT_EQ(section->value(QStringLiteral("Driver")), QStringLiteral("None: the desk keeps time in silence"));
    EXPECT_EQ(section->value(QStringLiteral("Device")), QStringLiteral("None"));
    EXPECT_EQ(section->value(QStringLiteral("Rate")), QStringLiteral("48000 Hz"));
    EXPECT_EQ(section->value(QStringLiteral("Latency")), QStringLiteral("21.3 ms (larger buffer)"));
    EXPECT_EQ(section->value(QStringLiteral("Underruns")), QStringLiteral("3"));
    EXPECT_EQ(section->value(QStringLiteral("Longest render")), QStringLiteral("2.1 ms; this minute's 99.9th percentile 0.4 ms"));
    EXPECT_EQ(section->warnings(), (QStringList{QString::fromLatin1(kNoDevice),
                                                QStringLiteral("\u201cUSB Audio\u201d is not connected; the default output plays.")}));
    // A fresh state replaces the whole of the old one, so both warnings must go, not just the
    // driver and device texts change.
    info = OutputInfo{};
    info.driver = QStringLiteral("jack");
    info.device = QStringLiteral("system");
    player.output(info);
    EXPECT_EQ(section->value(QStringLiteral("Driver")), QStringLiteral("JACK"));
    EXPECT_EQ(section->value(QStringLiteral("Device")), QStringLiteral("system"));
    EXPECT_TRUE(section->warnings().isEmpty());
    EXPECT_EQ(driverText(QStringLiteral("portaudio")), QStringLiteral("PortAudio"));
}

} // namespace

#include "settings/about_texts.h"

namespace {

TEST(AboutTexts, TheBuildTimeInTheZoneGiven) {
    const QString at = QStringLiteral("2026-09-13T00:01:42.029Z");
    // Offsets are in seconds east of UTC. From 00:01:42, 3600 gives 01:01 on the same day, while
    // -3600 crosses midnight back to 23:01 on the 12th; seconds are dropped.
    struct Case {
        int offsetS;
        const char* shown;
    };
    for (const Case& c : {Case{3600, "13 Sept 2026, 01:01"}, Case{36000, "13 Sept 2026, 10:01"},
                          Case{-3600, "12 Sept 2026, 23:01"}, Case{0, "13 Sept 2026, 00:01"}})
        EXPECT_EQ(vorn::buildTimeText(at, QTimeZone(c.offsetS)), QString::fromUtf8(c.shown)) << c.offsetS;
    // Text that is no timestamp comes back unchanged.
    EXPECT_EQ(vorn::buildTimeText(QStringLiteral("yesterday"), QTimeZone(0)), QStringLiteral("yesterday"));
    EXPECT_EQ(vorn::buildTimeText(QString(), QTimeZone(0)), QString());
}

} // namespace
