/*
 * Turns a playlist and the track table into the short texts shown for it. The status and the count
 * line share one length sum, so they agree on it, and both leave the length out when it is 0.
 * Nothing here keeps state or changes its arguments.
 */
#include "playlists/playlist_texts.h"

#include "util/json.h"
#include "util/texts.h"

#include <cmath>

namespace vorn {

namespace {

// The cap comes before the cast, since converting a double too large for qint64 is undefined.
// Fractions are dropped per track, so two tracks of 3.9 s add up to 6, not 7.
qint64 wholeSeconds(const std::optional<double>& d) {
    if (!d || !std::isfinite(*d) || *d <= 0)
        return 0;
    return qint64(std::floor(std::min(*d, 1e12)));
}

} // namespace

qint64 playlistSeconds(const Playlist& playlist, const TrackTable& tracks) {
    qint64 total = 0;
    // A track listed twice counts twice.
    for (const QString& id : playlist.trackIds)
        if (const auto t = tracks.find(id))
            total += wholeSeconds(t->durationS);
    return total;
}

QString playlistStatus(const Playlist& playlist, const TrackTable& tracks, bool sounding) {
    if (sounding)
        return QStringLiteral("Playing");
    QStringList parts{countText(playlist.trackIds.size(), QStringLiteral("track"))};
    if (const qint64 total = playlistSeconds(playlist, tracks); total > 0)
        parts << minutesText(double(total));
    if (playlist.loop)
        parts << QStringLiteral("loops");
    if (const double fade = playlist.crossfade(); std::isfinite(fade) && fade > 0)
        parts << QString::fromStdString(formatJsonNumber(fade)) + QStringLiteral(" s crossfade");
    return parts.join(QStringLiteral(", "));
}

QString playlistCountLine(const Playlist& playlist, const TrackTable& tracks) {
    QString line = countText(playlist.trackIds.size(), QStringLiteral("track"));
    if (const qint64 total = playlistSeconds(playlist, tracks); total > 0)
        line += QStringLiteral(", ") + minutesText(double(total));
    return line;
}

QString volumeText(double level) {
    // The finite test comes first because clamp passes NaN through. Infinity therefore shows as
    // 0%, while 1.7 shows as 100%.
    const double shown = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    return QString::number(int(std::lround(shown * 100))) + QLatin1Char('%');
}

QString crossfadeText(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("0 s");
    return QString::fromStdString(formatJsonNumber(seconds)) + QStringLiteral(" s");
}

QString entryTitle(const TrackTable& tracks, const QString& trackId, bool* missing) {
    const auto t = tracks.find(trackId);
    const bool gone = !t || t->title.isEmpty();
    // The flag is written in both cases, so the caller need not set it beforehand; null means it
    // is not wanted.
    if (missing)
        *missing = gone;
    return gone ? QStringLiteral("missing track") : shownLine(t->title);
}

} // namespace vorn
