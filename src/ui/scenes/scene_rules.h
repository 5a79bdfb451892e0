#pragma once

// What the scenes view shows and allows, as plain functions of the document:
// tile texts, a lane's shown name and level, the timeline's scale and ruler,
// drop times, the "Length" field's entry, and which drops a target takes.
//
// Threading: GUI thread (pure functions).

#include "library/library_basics.h"
#include "library/library_edits.h"
#include "widgets/drag.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorn {

// The longest length the "Length" field takes: a day.
inline constexpr double kMaxLengthS = 86400;
// Times beyond this are drawn and written as this (about 31 years).
inline constexpr double kMaxShownS = 1e9;
inline constexpr double kMinSpanS = 30;
inline constexpr int kMinMarkGapPx = 56;
inline constexpr int kLaneHeaderPx = 220;
inline constexpr int kRulerPx = 21;
inline constexpr int kLaneRowPx = 49;
inline constexpr int kNewLaneRowPx = 42;
inline constexpr int kMinClipPx = 28;

// m:ss of a time, clamped to what can be written.
QString timeText(double seconds);

bool isPlaylistLane(const Lane& lane);
// The lane's name, else the first non-empty name of a clip whose item exists, else empty; as
// shown (shownText).
QString laneShownName(const LibraryDocument& doc, const Lane& lane);
// The level that plays, as the play planner gives it (laneLevel).
double laneShownLevel(const LibraryDocument& doc, const Lane& lane);
// The end of the clip that ends last, 0 without clips.
double lastClipEnd(const LibraryDocument& doc, const Scene& scene);
// sceneLength without lengthS.
double automaticLength(const LibraryDocument& doc, const Scene& scene);
qsizetype clipCount(const Scene& scene);

// "Playing", "1 lane, 3 clips, 0:30", "Empty".
QString tileStatus(const LibraryDocument& doc, const Scene& scene, bool sounding);
// Distinct clip names in the order met, as shown (shownText).
QStringList clipNames(const LibraryDocument& doc, const Scene& scene);
// Silent with no clips: nothing to play.
bool canPlay(const Scene& scene, bool sounding);
// The inspector's summary.
QString sceneSummary(const LibraryDocument& doc, const Scene& scene);
// Playlists not yet a lane of the scene, in library order.
std::vector<Ptr<Playlist>> playlistsToAdd(const LibraryDocument& doc, const Scene& scene);

struct TimelineScale {
    double span = kMinSpanS; // seconds shown
    double pxPerS = 0;
    double step = 1; // seconds between ruler marks
    // Pixel position of a time, clamped to the area.
    double x(double seconds) const;
    // The ruler marks 0, step, 2 steps … up to the span.
    std::vector<double> marks() const;
};
// The span is the larger of the length and the last clip's end, at least 30 s.
// Steps are the first of 1 … 600 s at least 56 px wide, else a multiple of 600 s.
TimelineScale timelineScale(double length, double lastEnd, double widthPx);

// A pointer's distance from the row's left edge as a time: to the nearest 0.5 s, at least 0.
double dropTime(double px, double pxPerS);
// The end of a lane's last clip rounded up to 0.5 s (0 without clips).
double pasteTime(const LibraryDocument& doc, const Lane& lane);

// The "Length" field's text: nothing for no change (not a number), an empty
// optional for automatic, else the length within 1 … 86,400 s.
std::optional<std::optional<double>> lengthEntry(const QString& text);

enum class DropTarget { Tile, TrackLane, PlaylistLane, NewLane };
struct DropEdit {
    bool newLane = true; // else a clip on the target lane
    NewClip clip;
};
// What a payload dropped on a target does, or nothing when the rules refuse it.
std::optional<DropEdit> dropEdit(const LibraryDocument& doc, const Scene& scene, DropTarget target,
                                 const DragPayload& payload, bool sounding, double at = 0);

} // namespace vorn
