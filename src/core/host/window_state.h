#pragma once

// The window-state file "windows.json": where each window was, so the next
// start puts it back. A JSON object from window label to a record
// {"x","y","w","h","maximized"} (position of the frame, size of the client
// area, physical pixels). Only "main" is written; other labels are kept.
//
// Threading: the parse/serialise functions are pure. writeWindowStateEntry
// runs on worker threads and serialises its read-modify-write on one
// process-wide lock. WindowStateSaver lives on the GUI thread; its file work
// is handed to a worker so the GUI thread never touches the disk while the
// window moves.

#include "util/timer_service.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// "windows.json" in the application data folder (the folder is created).
std::optional<QString> windowStatePath();

struct WinState {
    qint32 x = 0;
    qint32 y = 0;
    quint32 w = 0;
    quint32 h = 0;
    bool maximized = false;
    bool operator==(const WinState&) const = default;
};

// The records of the file, in file order.
struct WindowStates {
    std::vector<std::pair<std::string, WinState>> entries;

    std::optional<WinState> find(std::string_view label) const;
    // Replaces the entry under label in place, or adds it at the end.
    void put(std::string_view label, const WinState& state);
    bool operator==(const WindowStates&) const = default;
};

// Reads the file's text. A record may be an object (all five fields
// required, unknown fields ignored) or an array of the five values in order.
// Text that is not a JSON object, or that holds any record that does not fit
// (a float for x, a negative w, a maximized that is not a boolean, …), reads
// as no records at all.
WindowStates parseWindowStates(std::string_view text);
std::string serializeWindowStates(const WindowStates& states);

// A missing or unreadable file reads as no records.
WindowStates readWindowStateFile(const QString& path);
// Reads the file again under the process-wide lock, puts the entry under
// label and writes the whole object back. Failures are ignored (false).
bool writeWindowStateEntry(const QString& path, std::string_view label, const WinState& state);

inline constexpr quint32 kMinSavedWidth = 200;
inline constexpr quint32 kMinSavedHeight = 150;
// No screen is this large: a record past it is damaged, not a window.
inline constexpr quint32 kMaxSavedSide = 100000;
inline constexpr qint64 kWindowSaveDelayMs = 400;

// Whether a saved entry is put back. Monitors are in physical pixels; nothing
// means the list of monitors could not be had.
bool shouldRestoreSaved(const WinState& saved, const std::optional<std::vector<QRect>>& monitors);

// The client size of a window that has no usable saved state, in logical
// pixels: 72 % of the monitor's width and 78 % of its height, at most
// 1400 × 900.
QSizeF defaultClientSize(const QSize& monitorPhysical, double scale);

// What a window says about itself when a save runs. Position and size are
// nothing when they could not be had; a minimised window has no size.
struct WindowSnapshot {
    bool maximized = false;
    std::optional<QPoint> pos;
    std::optional<QSize> size;
};

// The entry to write for a snapshot, or nothing when this save stops. A
// maximised window keeps the normal geometry of the previous entry.
std::optional<WinState> entryToSave(const WindowSnapshot& now, const std::optional<WinState>& previous);

// Turns each burst of moves and resizes into one save, 400 ms after its last
// event: every event claims the next generation and arms its own timer; a
// timer whose generation is no longer the newest does nothing.
class WindowStateSaver {
public:
    using Probe = std::function<WindowSnapshot()>;
    using Runner = std::function<void(std::function<void()>)>;

    // probe is asked on the GUI thread when a save runs; runner runs the file
    // work (the program hands it to the worker pool).
    WindowStateSaver(TimerService& timers, QString path, std::string label, Probe probe, Runner runner);
    ~WindowStateSaver();
    WindowStateSaver(const WindowStateSaver&) = delete;
    WindowStateSaver& operator=(const WindowStateSaver&) = delete;

    void noteMoveOrResize();
    std::uint64_t generation() const { return m_generation.load(); }

private:
    void fire(std::uint64_t g, TimerService::TimerId id);

    TimerService& m_timers;
    QString m_path;
    std::string m_label;
    Probe m_probe;
    Runner m_runner;
    std::atomic<std::uint64_t> m_generation{0};
    std::vector<TimerService::TimerId> m_pending;
};

} // namespace vorn
