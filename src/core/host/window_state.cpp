/*
 * Loads, checks and saves window geometry as JSON, and decides whether a saved record still fits
 * the monitors. A save starts in noteMoveOrResize, which arms a timer; fire then takes a snapshot
 * through the probe and gives the runner a job that reads the old entry, derives the new one with
 * entryToSave and writes it. Parsing is all or nothing, so that job sees either a complete set of
 * records or none.
 */
#include "host/window_state.h"

#include "platform/file_service.h"

#include "platform/app_paths.h"
#include "util/json.h"

#include <QDir>

#include <QFile>

#include <algorithm>
#include <limits>
#include <mutex>

namespace vorn {

std::optional<QString> windowStatePath() {
    const auto dir = appDataDir();
    if (!dir)
        return std::nullopt;
    return QDir(*dir).filePath(QStringLiteral("windows.json"));
}

namespace {

std::mutex& windowStateLock() {
    static std::mutex lock;
    return lock;
}

// Whole JSON numbers only, as the file's integer fields demand.
template <typename T> std::optional<T> integerIn(const json::value& v) {
    // A number may be held as signed or unsigned, so each kind gets its own range check before
    // narrowing: -1 read as quint32 fails the lower bound instead of wrapping to 4294967295.
    if (v.is_int64()) {
        const auto n = v.get_int64();
        if (n < std::int64_t(std::numeric_limits<T>::min()) || n > std::int64_t(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(n);
    }
    if (v.is_uint64()) {
        const auto n = v.get_uint64();
        if (n > std::uint64_t(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(n);
    }
    return std::nullopt;
}

std::optional<WinState> fromFields(const json::value& x, const json::value& y, const json::value& w,
                                   const json::value& h, const json::value& maximized) {
    auto vx = integerIn<qint32>(x);
    auto vy = integerIn<qint32>(y);
    auto vw = integerIn<quint32>(w);
    auto vh = integerIn<quint32>(h);
    if (!vx || !vy || !vw || !vh || !maximized.is_bool())
        return std::nullopt;
    return WinState{*vx, *vy, *vw, *vh, maximized.get_bool()};
}

std::optional<WinState> recordFrom(const json::value& v) {
    if (v.is_array()) {
        const auto& a = v.get_array();
        if (a.size() != 5)
            return std::nullopt;
        return fromFields(a[0], a[1], a[2], a[3], a[4]);
    }
    if (v.is_object()) {
        const auto& o = v.get_object();
        const auto* x = o.if_contains("x");
        const auto* y = o.if_contains("y");
        const auto* w = o.if_contains("w");
        const auto* h = o.if_contains("h");
        const auto* m = o.if_contains("maximized");
        if (!x || !y || !w || !h || !m)
            return std::nullopt;
        return fromFields(*x, *y, *w, *h, *m);
    }
    return std::nullopt;
}

} // namespace

std::optional<WinState> WindowStates::find(std::string_view label) const {
    for (const auto& [key, state] : entries)
        if (key == label)
            return state;
    return std::nullopt;
}

void WindowStates::put(std::string_view label, const WinState& state) {
    for (auto& [key, existing] : entries) {
        if (key == label) {
            existing = state;
            return;
        }
    }
    entries.emplace_back(std::string(label), state);
}

WindowStates parseWindowStates(std::string_view text) {
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return {};
    WindowStates states;
    for (const auto& kv : parsed->get_object()) {
        const auto record = recordFrom(kv.value());
        if (!record)
            return {};
        states.put(std::string_view(kv.key().data(), kv.key().size()), *record);
    }
    return states;
}

std::string serializeWindowStates(const WindowStates& states) {
    json::object root;
    for (const auto& [label, s] : states.entries) {
        json::object o;
        o["x"] = s.x;
        o["y"] = s.y;
        o["w"] = s.w;
        o["h"] = s.h;
        o["maximized"] = s.maximized;
        root[label] = std::move(o);
    }
    return prettyJson(root);
}

WindowStates readWindowStateFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return parseWindowStates(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool writeWindowStateEntry(const QString& path, std::string_view label, const WinState& state) {
    std::lock_guard guard(windowStateLock());
    // The read belongs inside the lock: otherwise two writers could start from the same contents,
    // and the later one would drop the entry the earlier one had just saved.
    WindowStates states = readWindowStateFile(path);
    states.put(label, state);
    const std::string text = serializeWindowStates(states);
    // Renamed over the file, so a crash mid-write leaves the previous state.
    return !files::writeAtomically(path, text);
}

bool shouldRestoreSaved(const WinState& saved, const std::optional<std::vector<QRect>>& monitors) {
    if (saved.w < kMinSavedWidth || saved.h < kMinSavedHeight || saved.w > kMaxSavedSide || saved.h > kMaxSavedSide)
        return false;
    // An unknown list lets the record through, but a known, empty list refuses it, since any_of
    // then finds no match.
    if (!monitors)
        return true;
    // One point stands for the window: the middle of its width, 40 pixels below its top, so a
    // window partly off screen can still qualify. With x = -300, y = 0 and w = 800 the point is
    // (100, 40), inside a 1920 × 1080 monitor at the origin. The 64-bit sums keep extreme saved
    // positions from overflowing.
    const std::int64_t px = std::int64_t(saved.x) + std::int64_t(saved.w / 2);
    const std::int64_t py = std::int64_t(saved.y) + 40;
    return std::any_of(monitors->begin(), monitors->end(), [&](const QRect& m) {
        return m.x() <= px && px <= std::int64_t(m.x()) + m.width() && m.y() <= py
            && py <= std::int64_t(m.y()) + m.height();
    });
}

QSizeF defaultClientSize(const QSize& monitorPhysical, double scale) {
    // Written as a negation so that NaN, like zero and negative scales, falls back to 1 before the
    // divisions below.
    if (!(scale > 0))
        scale = 1;
    // The caps apply after scaling: 3840 × 2160 at scale 2 gives 1382.4 × 842.4, while at scale 1
    // both caps take effect.
    return {std::min(0.72 * monitorPhysical.width() / scale, 1400.0),
            std::min(0.78 * monitorPhysical.height() / scale, 900.0)};
}

std::optional<WinState> entryToSave(const WindowSnapshot& now, const std::optional<WinState>& previous) {
    if (now.maximized) {
        // Without a previous entry the size stays 0 × 0, which shouldRestoreSaved refuses as too
        // small.
        WinState s = previous.value_or(WinState{});
        s.maximized = true;
        return s;
    }
    // The size must be positive before the casts to quint32 below, where a negative width would
    // become a huge one.
    if (!now.pos || !now.size || now.size->width() <= 0 || now.size->height() <= 0)
        return std::nullopt;
    return WinState{qint32(now.pos->x()), qint32(now.pos->y()), quint32(now.size->width()),
                    quint32(now.size->height()), false};
}

WindowStateSaver::WindowStateSaver(TimerService& timers, QString path, std::string label, Probe probe, Runner runner)
    : m_timers(timers), m_path(std::move(path)), m_label(std::move(label)), m_probe(std::move(probe)),
      m_runner(std::move(runner)) {}

WindowStateSaver::~WindowStateSaver() {
    // The timer callbacks capture this, so none may fire after destruction. Jobs already handed to
    // the runner hold copies of path, label and snapshot and do not need this object.
    for (auto id : m_pending)
        m_timers.cancel(id);
}

void WindowStateSaver::noteMoveOrResize() {
    const std::uint64_t g = ++m_generation;
    // The callback needs its own timer id, which after() returns only once the callback exists, so
    // both share a cell filled in afterwards. This relies on after() not running the callback
    // before it returns.
    auto id = std::make_shared<TimerService::TimerId>(TimerService::kNoTimer);
    *id = m_timers.after(kWindowSaveDelayMs, [this, g, id] { fire(g, *id); });
    m_pending.push_back(*id);
}

void WindowStateSaver::fire(std::uint64_t g, TimerService::TimerId id) {
    // Removed before the generation check, so outdated timers leave the list too.
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), id), m_pending.end());
    // Events at 0 and 100 ms claim generations 1 and 2: the timer due at 400 ms finds 2 and stops,
    // the one due at 500 ms saves.
    if (m_generation.load() != g)
        return; // a later move or resize will save
    const WindowSnapshot snapshot = m_probe();
    m_runner([path = m_path, label = m_label, snapshot] {
        // The previous entry is read outside the lock; it may be one save behind.
        const auto previous = readWindowStateFile(path).find(label);
        if (const auto entry = entryToSave(snapshot, previous))
            writeWindowStateEntry(path, label, *entry);
    });
}

} // namespace vorn
