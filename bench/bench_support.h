#pragma once

// What several benchmarks share: a player that only notes when the hub
// reached it, percentiles, and the event loop run as the program runs it.

#include "control/command_player.h"
#include "util/observable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::bench {

using Clock = std::chrono::steady_clock;

// Counts the calls that play, stop or move the master and notes the last;
// nothing sounds. Its rows are the bench's to set.
class RecordingPlayer final : public control::CommandPlayer, public Observable<PlayerState> {
public:
    long calls = 0;
    Clock::time_point lastCall;
    const PlayerState& playerState() const override { return state(); }
    Subscription follow(CommandPlayer::Listener l) override { return subscribe(std::move(l)); }
    void playScene(const Doc&, const Ptr<Scene>&) override { called(); }
    void playPlaylist(const Doc&, const Ptr<Playlist>&) override { called(); }
    void playPad(const Doc&, const Ptr<Pad>&) override { called(); }
    using CommandPlayer::stop;
    void stop(const ChannelKey&, double) override { called(); }
    void skip(const ChannelKey&) override {}
    void pause(const ChannelKey&) override {}
    void resume(const ChannelKey&) override {}
    void setVolume(const ChannelKey&, double) override {}
    void preview(const Doc&, const Ptr<Track>&) override {}
    void stopPreview() override {}
    void pauseAll() override {}
    void resumeAll() override {}
    void stopAll() override { called(); }
    void setMaster(double) override { called(); }
    void setRows(std::vector<RowPtr> rows) {
        publish([&](PlayerState& s) { s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows)); });
    }

private:
    void called() {
        ++calls;
        lastCall = Clock::now();
    }
};

inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Runs the event loop as the program does, asleep until an event comes (a
// 5 ms tick makes sure the deadline is seen).
inline bool runUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vorn::bench
