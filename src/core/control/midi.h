#pragma once

// MIDI controllers as control surfaces of kind "midi": incoming messages read
// as presses of named controls ("note:36" for a pad, "cc:7" for a fader with
// its level), pads lit by note messages sent back while what they play
// sounds, and the adapter that opens and closes the ports the library's
// surfaces name. The channel is not part of a control's name.
//
// A controller unplugged during play is found again: while its surfaces name
// ports, the adapter lists the ports every 2 s, closes one that went away
// (each surface on it then has the problem "no MIDI input named …") and opens
// it again when it is back, lighting its pads as they should be.
//
// Threading: GUI thread. Messages arrive there as host events, in the order
// the driver delivered them.

#include "control/adapter.h"
#include "host/host_commands.h"
#include "util/timer_service.h"

#include <QHash>
#include <QSet>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vorn::control {

struct MidiControl {
    QString control;             // "note:36", "cc:7"
    std::optional<double> value; // a control change's level, 0 to 1
    bool operator==(const MidiControl&) const = default;
};

// A message read as a press: note-ons with a velocity and control changes;
// anything else (note-offs, clock, sysex, fewer than three bytes) gives none.
std::optional<MidiControl> parseMidiMessage(const std::vector<std::uint8_t>& bytes);
// What lights a pad bound on "note:N" (N 0 to 127): a note-on with the lit
// velocity while its display is active, a note-off otherwise; every other
// control gets none.
std::optional<std::array<std::uint8_t, 3>> feedbackBytes(const QString& control,
                                                         const std::optional<ControlDisplay>& display, int lit = 127);
// "Note 36", "CC 7"; any other text unchanged.
QString controlName(const QString& control);
// A surface's lit velocity: its own when it is 1 to 127, else 127.
int litOf(const Surface& surface);

// The desk's side of the host's MIDI commands and its "midi:message" event.
class MidiBridge {
public:
    MidiBridge(HostCommandLayer& commands, HostEvents& events) : m_commands(commands), m_events(events) {}

    Result<MidiPorts> ports();
    Done open(const QString& port);
    Done close(const QString& port);
    Done send(const QString& port, const std::vector<std::uint8_t>& bytes);
    [[nodiscard]] Subscription onMessage(std::function<void(const QString& port, const std::vector<std::uint8_t>& bytes)> listener);

private:
    HostCommandLayer& m_commands;
    HostEvents& m_events;
};

class MidiAdapter final : public Adapter {
public:
    // How often the ports are listed while surfaces name some.
    static constexpr qint64 kPollMs = 2000;

    MidiAdapter(MidiBridge& bridge, TimerService& timers);
    ~MidiAdapter() override;

    QString kind() const override { return QStringLiteral("midi"); }
    QCoro::Task<Done> open(AdapterHooks hooks) override;
    QCoro::Task<Result<std::vector<Problem>>> configure(std::vector<Ptr<Surface>> surfaces) override;
    void render(const QString& surfaceId, const QString& control, const std::optional<ControlDisplay>& display) override;
    QCoro::Task<void> close() override;
    QCoro::Task<MidiPorts> ports() override;

private:
    using Bytes = std::array<std::uint8_t, 3>;
    void received(const QString& port, const std::vector<std::uint8_t>& bytes);
    std::vector<Problem> problems() const;
    QStringList wantedPorts() const;
    bool openPort(const QString& port);
    void closePort(const QString& port);
    void poll();
    void lightAgain(const QString& port);
    void feedback(const Surface& surface, const QString& control, const std::optional<ControlDisplay>& display,
                  bool always);
    void darkenUnbound(const std::vector<Ptr<Surface>>& next);
    const Surface* surfaceById(const QString& id) const;

    MidiBridge& m_bridge;
    TimerService& m_timers;
    AdapterHooks m_hooks;
    Subscription m_listening;
    std::vector<Ptr<Surface>> m_surfaces;
    QStringList m_open;
    QHash<QString, QString> m_failures;                            // port → why it is not open
    QHash<QString, QHash<QString, std::optional<ControlDisplay>>> m_displays; // surface → control → last rendered
    QHash<QString, QHash<int, Bytes>> m_sent;                      // port → note → last bytes sent
    TimerService::TimerId m_poll = TimerService::kNoTimer;
};

} // namespace vorn::control
