/*
 * Stands between commands and tests as a player without sound: a command leaves a line of text and
 * changes no state, and state changes only when a test calls setRows or setState. Both setters
 * publish through Observable, so whoever follows the player reacts as to a real change. A test
 * that wants a toggle to stop something must therefore publish the sounding row first; playScene
 * alone adds none.
 */
#pragma once

// A player that records the calls commands make, one line each ("playScene s1",
// "stop sc-s1-l1", "setMaster 0.5"), and publishes whatever state the test
// gives it. Rows are made by key, as the real player makes them.

#include "control/command_player.h"
#include "util/json.h"
#include "util/observable.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace vorn::test {

class FakePlayer final : public control::CommandPlayer, public Observable<PlayerState> {
public:
    QStringList calls;

    const PlayerState& playerState() const override { return state(); }
    Subscription follow(control::CommandPlayer::Listener listener) override { return subscribe(std::move(listener)); }

    void playScene(const Doc&, const Ptr<Scene>& scene) override { note(QStringLiteral("playScene ") + scene->id); }
    void playPlaylist(const Doc&, const Ptr<Playlist>& p) override { note(QStringLiteral("playPlaylist ") + p->id); }
    void playPad(const Doc&, const Ptr<Pad>& pad) override { note(QStringLiteral("playPad ") + pad->id); }
    void stop(const ChannelKey& key) override { note(QStringLiteral("stop ") + key.toString()); }
    void skip(const ChannelKey& key) override { note(QStringLiteral("skip ") + key.toString()); }
    void pauseAll() override { note(QStringLiteral("pauseAll")); }
    void resumeAll() override { note(QStringLiteral("resumeAll")); }
    void stopAll() override { note(QStringLiteral("stopAll")); }
    void setMaster(double level) override {
        // Formatted as a JSON number, so whole levels have no decimals: 0 gives "setMaster 0".
        note(QStringLiteral("setMaster ") + QString::fromStdString(formatJsonNumber(level)));
    }

    // Replaces the rows and keeps the master level and pause flag, whereas setState replaces
    // everything.
    void setRows(std::vector<RowPtr> rows) {
        publish([&](PlayerState& s) { s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows)); });
    }
    void setState(const PlayerState& next) {
        publish([&](PlayerState& s) { s = next; });
    }
    // Empties the record as it returns it, so the next check sees only later calls.
    QStringList takeCalls() { return std::exchange(calls, {}); }

private:
    void note(QString call) { calls.push_back(std::move(call)); }
};

// Derives the fields that follow from the key. The extra function runs last and can override them.
inline RowPtr rowOf(ChannelKey key, std::function<void(ChannelRow&)> more = {}) {
    ChannelRow row;
    row.key = std::move(key);
    // Read from row.key, because the parameter was moved from above.
    row.id = row.key.toString();
    if (row.key.kind == ChannelKey::Kind::Playlist)
        row.playlistId = row.key.first;
    if (row.key.kind == ChannelKey::Kind::PadVoice) {
        row.padId = row.key.first;
        row.oneShot = true;
    }
    if (more)
        more(row);
    return std::make_shared<const ChannelRow>(std::move(row));
}
inline RowPtr laneRow(const char* scene, const char* lane) {
    return rowOf(ChannelKey::lane(QString::fromUtf8(scene), QString::fromUtf8(lane)));
}
inline RowPtr playlistRow(const char* id) { return rowOf(ChannelKey::playlist(QString::fromUtf8(id))); }
// Two rows of one pad share a key unless the test names different voices.
inline RowPtr padRow(const char* pad, const char* voice = "v0000001") {
    return rowOf(ChannelKey::padVoice(QString::fromUtf8(pad), QString::fromUtf8(voice)));
}
inline RowPtr previewRow() {
    return rowOf(ChannelKey::preview(), [](ChannelRow& r) { r.trackId = QStringLiteral("t1"); });
}

// The defaults are full level and not paused.
inline PlayerState stateWith(std::vector<RowPtr> rows, double master = 1, bool allPaused = false) {
    PlayerState s;
    s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows));
    s.master = master;
    s.allPaused = allPaused;
    return s;
}

} // namespace vorn::test
