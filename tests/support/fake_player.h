#pragma once

// The one fake behind every test that acts through the desk's commands: a
// player that records each call, one line each ("playScene s1", "stop
// sc-s1-l1", "setMaster 0.5") and as a Call with its key and number, that
// publishes whatever state the test gives it, and whose meters and times
// read what the test sets. Rows are made by key, as the real player makes them.

#include "control/command_player.h"
#include "control/desk_commands.h"
#include "playback/sound_readings.h"
#include "util/json.h"
#include "util/observable.h"

#include <QHash>
#include <QStringList>

#include <string>

#include <memory>
#include <vector>

namespace vorn::test {

struct Call {
    std::string what;
    QString id;
    double value = 0;
    Call(const char* w, QString i = {}, double v = 0) : what(w), id(std::move(i)), value(v) {}
    bool operator==(const Call&) const = default;
};

class FakePlayer final : public control::CommandPlayer, public Observable<PlayerState>, public SoundReadings {
public:
    QStringList calls;
    std::vector<Call> log;
    QHash<QString, float> peaks;
    std::pair<float, float> master{0, 0};
    QHash<QString, ChannelTimes> channelTimes;
    int timeReads = 0;
    // Told of every call as it is recorded.
    std::function<void(const QString& line)> onCall;

    const PlayerState& playerState() const override { return state(); }
    Subscription follow(control::CommandPlayer::Listener listener) override { return subscribe(std::move(listener)); }

    void playScene(const Doc&, const Ptr<Scene>& scene) override { note("playScene", scene->id); }
    void playPlaylist(const Doc&, const Ptr<Playlist>& p) override { note("playPlaylist", p->id); }
    void playPad(const Doc&, const Ptr<Pad>& pad) override { note("playPad", pad->id); }
    using control::CommandPlayer::stop;
    void stop(const ChannelKey& key, double fadeS) override { note("stop", key.toString(), fadeS); }
    void skip(const ChannelKey& key) override { note("skip", key.toString()); }
    void pause(const ChannelKey& key) override { note("pause", key.toString()); }
    void resume(const ChannelKey& key) override { note("resume", key.toString()); }
    void setVolume(const ChannelKey& key, double level) override { note("setVolume", key.toString(), level); }
    void preview(const Doc&, const Ptr<Track>& track) override { note("preview", track->id); }
    void stopPreview() override { note("stopPreview"); }
    void pauseAll() override { note("pauseAll"); }
    void resumeAll() override { note("resumeAll"); }
    void stopAll() override { note("stopAll"); }
    void setMaster(double level) override { note("setMaster", {}, level, true); }

    float takePeak(const ChannelKey& key) override { return peaks.value(key.toString()); }
    std::pair<float, float> takeMasterPeak() override { return master; }
    std::optional<ChannelTimes> times(const ChannelKey& key) const override {
        ++const_cast<FakePlayer*>(this)->timeReads;
        const auto it = channelTimes.constFind(key.toString());
        return it == channelTimes.cend() ? std::nullopt : std::optional<ChannelTimes>(*it);
    }

    void setRows(std::vector<RowPtr> rows) {
        publish([&](PlayerState& s) { s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows)); });
    }
    void setState(const PlayerState& next) {
        publish([&](PlayerState& s) { s = next; });
    }
    template <typename Patch> void put(Patch&& patch) { publish(std::forward<Patch>(patch)); }
    QStringList takeCalls() {
        log.clear();
        return std::exchange(calls, {});
    }

private:
    // The line names the key (or id) and, for the master, the level.
    void note(const char* what, const QString& id = {}, double value = 0, bool withValue = false) {
        QString line = QString::fromLatin1(what);
        if (!id.isEmpty())
            line += QLatin1Char(' ') + id;
        if (withValue)
            line += QLatin1Char(' ') + QString::fromStdString(formatJsonNumber(value));
        calls.push_back(line);
        log.emplace_back(what, id, value);
        if (onCall)
            onCall(line);
    }
};

// The desk's door over a fake player and a library the test holds.
struct FakeDesk {
    FakePlayer player;
    Doc lib;
    control::DeskCommands commands{player, [this] { return lib; }};
};

inline RowPtr rowOf(ChannelKey key, std::function<void(ChannelRow&)> more = {}) {
    ChannelRow row;
    row.key = std::move(key);
    if (row.key.kind == ChannelKey::Kind::Playlist)
        row.playlistId = row.key.first;
    if (more)
        more(row);
    return std::make_shared<const ChannelRow>(std::move(row));
}
inline RowPtr laneRow(const char* scene, const char* lane) {
    return rowOf(ChannelKey::lane(QString::fromUtf8(scene), QString::fromUtf8(lane)));
}
inline RowPtr playlistRow(const char* id) { return rowOf(ChannelKey::playlist(QString::fromUtf8(id))); }
inline RowPtr padRow(const char* pad, const char* voice = "v0000001") {
    return rowOf(ChannelKey::padVoice(QString::fromUtf8(pad), QString::fromUtf8(voice)));
}
inline RowPtr previewRow() {
    return rowOf(ChannelKey::preview(), [](ChannelRow& r) { r.trackId = QStringLiteral("t1"); });
}

inline PlayerState stateWith(std::vector<RowPtr> rows, double master = 1, bool allPaused = false) {
    PlayerState s;
    s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows));
    s.master = master;
    s.allPaused = allPaused;
    return s;
}

} // namespace vorn::test
