/*
 * Answers the scenes view's questions about a document without changing it: what to write on
 * tiles, how to scale the timeline, and what a drop or an entry means. Times go through shown
 * before they are written or drawn, so that odd stored values cannot upset the text or the
 * drawing. dropEdit only describes an edit; the caller carries it out. The functions keep no
 * state, but they follow the document's pointers unchecked, so lanes, clips and lists must be
 * present.
 */
#include "scenes/scene_rules.h"

#include "playback/play_plan.h"
#include "util/texts.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// NaN and both infinities become 0, not the maximum; -5 becomes 0 and 2e9 becomes 1e9.
double shown(double seconds) { return std::clamp(finiteOr(seconds, 0), 0.0, kMaxShownS); }

// A library track is named by the payload's own id, while a pad or a playlist item carries its
// track in trackId. Other kinds hold no track.
std::optional<QString> payloadTrack(const DragPayload& payload) {
    if (payload.kind == QLatin1String("track"))
        return payload.id;
    if (payload.kind == QLatin1String("pad") || payload.kind == QLatin1String("pl-item"))
        return payload.trackId;
    return std::nullopt;
}

bool playsPlaylist(const Scene& scene, const QString& playlistId) {
    for (const auto& lane : *scene.lanes)
        for (const auto& clip : *lane->clips)
            if (clip->kind == QLatin1String("playlist") && clip->refId == playlistId)
                return true;
    return false;
}

} // namespace

QString timeText(double seconds) { return minutesText(shown(seconds)); }

// One playlist clip is enough. An empty lane is not a playlist lane.
bool isPlaylistLane(const Lane& lane) {
    return std::any_of(lane.clips->begin(), lane.clips->end(),
                       [](const auto& c) { return c->kind == QLatin1String("playlist"); });
}

QString laneShownName(const LibraryDocument& doc, const Lane& lane) { return shownText(laneOwnName(doc, lane)); }

double laneShownLevel(const LibraryDocument& doc, const Lane& lane) { return laneLevel(doc, lane); }

double lastClipEnd(const LibraryDocument& doc, const Scene& scene) {
    double end = 0;
    // Clips may overlap, so the largest end counts: 10 s + 20 s and 25 s + 3 s give 30. A clip
    // whose end is not finite counts as 0 and leaves the others in charge.
    for (const auto& lane : *scene.lanes)
        for (const auto& clip : *lane->clips)
            end = std::max(end, finiteOr(clip->at + clipLength(doc, *clip), 0));
    return end;
}

double automaticLength(const LibraryDocument& doc, const Scene& scene) { return lastClipEnd(doc, scene); }

qsizetype clipCount(const Scene& scene) {
    qsizetype n = 0;
    for (const auto& lane : *scene.lanes)
        n += qsizetype(lane->clips->size());
    return n;
}

QString tileStatus(const LibraryDocument& doc, const Scene& scene, bool sounding) {
    if (sounding)
        return QStringLiteral("Playing");
    QStringList parts;
    const auto lanes = qsizetype(scene.lanes->size());
    const qsizetype clips = clipCount(scene);
    if (lanes > 0)
        parts << countText(lanes, QStringLiteral("lane"));
    // Named only when it says more than the lane count: 2 lanes with 2 clips show no clip count.
    // Clips need a lane, so there are at least 2 here and the plural is right.
    if (clips > lanes)
        parts << QStringLiteral("%1 clips").arg(clips);
    const double length = sceneLength(doc, scene);
    if (lanes > 0 && length != 0)
        parts << timeText(length);
    return parts.isEmpty() ? QStringLiteral("Empty") : parts.join(QStringLiteral(", "));
}

QStringList clipNames(const LibraryDocument& doc, const Scene& scene) {
    QStringList names;
    // Names are compared as shown, so clips whose names read the same appear once.
    for (const auto& sc : sceneClips(doc, scene))
        if (const QString name = shownText(sc.name); !names.contains(name))
            names << name;
    return names;
}

bool canPlay(const Scene& scene, bool sounding) { return sounding || clipCount(scene) > 0; }

QString sceneSummary(const LibraryDocument& doc, const Scene& scene) {
    const qsizetype clips = clipCount(scene);
    // Counts clips, not lanes: a scene with empty lanes gets this hint too.
    if (clips == 0)
        return QStringLiteral("Nothing in it yet. Drag tracks from the library onto the timeline under the scenes, "
                              "or add a playlist below.");
    return QStringLiteral("%1, %2, %3. Levels, Repeat and the clips are on the timeline under the scenes.")
        .arg(countText(qsizetype(scene.lanes->size()), QStringLiteral("lane")),
             countText(clips, QStringLiteral("clip")), timeText(sceneLength(doc, scene)));
}

std::vector<Ptr<Playlist>> playlistsToAdd(const LibraryDocument& doc, const Scene& scene) {
    std::vector<Ptr<Playlist>> out;
    for (const auto& p : *doc.playlists)
        if (!playsPlaylist(scene, p->id))
            out.push_back(p);
    return out;
}

double TimelineScale::x(double seconds) const {
    return std::clamp(shown(seconds), 0.0, span) * pxPerS;
}

std::vector<double> TimelineScale::marks() const {
    std::vector<double> out;
    for (qint64 i = 0;; ++i) {
        // Multiplied, not summed, so rounding errors do not pile up. The 1e-9 keeps a mark that
        // falls on the span itself, and the size check ends the loop for a tiny or zero step.
        const double t = double(i) * step;
        if (t > span + 1e-9 || out.size() > 10000)
            break;
        out.push_back(t);
    }
    return out;
}

TimelineScale timelineScale(double length, double lastEnd, double widthPx) {
    TimelineScale s;
    s.span = std::max({kMinSpanS, shown(length), shown(lastEnd)});
    // A span of at least 30 s and a width of at least 1 px keep the scale above 0.
    s.pxPerS = std::max(1.0, finiteOr(widthPx, 800)) / s.span;
    // At 800 px and a span of 200 s the scale is 4 px/s: 10 s gives 40 px, too narrow, and 15 s
    // gives 60, so 15 is taken. At 100,000 s even 600 s is just 4.8 px wide, and the step becomes
    // 12 times 600, or 7200 s.
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (step * s.pxPerS >= kMinMarkGapPx) {
            s.step = step;
            return s;
        }
    // Past 600 s, the smallest multiple of 600 s that keeps the marks apart.
    s.step = 600.0 * std::ceil(kMinMarkGapPx / (s.pxPerS * 600.0));
    return s;
}

double dropTime(double px, double pxPerS) {
    // Written as a negation so that a NaN scale is caught too.
    if (!(pxPerS > 0) || !std::isfinite(px))
        return 0;
    // At 20 px/s, 133 px is 6.65 s, doubled and rounded to 13, so 6.5 s.
    return std::clamp(std::round(px / pxPerS * 2.0) / 2.0, 0.0, kMaxShownS);
}

double pasteTime(const LibraryDocument& doc, const Lane& lane) {
    double end = 0;
    if (lane.clips->empty())
        return 0;
    // After the last clip: the one that starts last.
    const auto last = std::max_element(lane.clips->begin(), lane.clips->end(),
                                       [](const auto& a, const auto& b) { return a->at < b->at; });
    end = shown((*last)->at + clipLength(doc, **last));
    // Rounded up, so the pasted clip does not start before that end: 12.2 s gives 12.5.
    return std::min(std::ceil(end * 2.0) / 2.0, kMaxShownS);
}

std::optional<std::optional<double>> lengthEntry(const QString& text) {
    const QString t = text.trimmed();
    // The outer optional is filled and the inner one empty, which means automatic; "abc" leaves
    // the outer one empty. "0" gives 1 and "90000" gives 86,400.
    if (t.isEmpty())
        return std::optional<double>();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    return std::optional<double>(std::clamp(v, 1.0, kMaxLengthS));
}

std::optional<DropEdit> dropEdit(const LibraryDocument& doc, const Scene& scene, DropTarget target,
                                 const DragPayload& payload, bool sounding, double at) {
    if (sounding)
        return std::nullopt;
    // A drop on the tile has no place in time, so it starts at 0 whatever is passed.
    const double when = target == DropTarget::Tile ? 0.0 : shown(at);
    if (payload.kind == QLatin1String("playlist")) {
        // A playlist needs a lane of its own and may be in the scene only once.
        if ((target != DropTarget::Tile && target != DropTarget::NewLane) || playsPlaylist(scene, payload.id)
            || !findById(doc.playlists, payload.id))
            return std::nullopt;
        return DropEdit{true, NewClip{QStringLiteral("playlist"), payload.id, when}};
    }
    const auto track = payloadTrack(payload);
    if (!track || track->isEmpty() || !doc.tracks->find(*track))
        return std::nullopt;
    // A track starts a new lane or joins a track lane; a playlist lane refuses it.
    switch (target) {
    case DropTarget::Tile:
    case DropTarget::NewLane:
        return DropEdit{true, NewClip{QStringLiteral("track"), *track, when}};
    case DropTarget::TrackLane:
        return DropEdit{false, NewClip{QStringLiteral("track"), *track, when}};
    case DropTarget::PlaylistLane:
        break;
    }
    return std::nullopt;
}

} // namespace vorn
