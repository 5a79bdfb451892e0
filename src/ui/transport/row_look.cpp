/*
 * Derives a row's kind from its fields and, from the kind, its texts, buttons, progress and stop
 * fade. The predicates come first and the other functions build on them; nothing here keeps state.
 */
#include "transport/row_look.h"

#include "util/texts.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace vorn {

bool isLaneOfClips(const ChannelRow& row) { return row.timeline; }

bool isLoading(const ChannelRow& row) { return row.loading.value_or(false); }

bool isPreview(const ChannelRow& row) { return row.key.kind == ChannelKey::Kind::Preview; }

// A lane of clips is decided by its repeat flag alone. Other rows qualify by elimination: no
// playlist, no one-shot and no preview that has finished loading.
bool isLoopRow(const ChannelRow& row) {
    if (isLaneOfClips(row))
        return row.repeats;
    const bool startedPreview = isPreview(row) && !isLoading(row);
    return row.playlistId.isEmpty() && !row.oneShot() && !startedPreview;
}

// The order of the checks matters. Loading comes first so that a loading preview doesn't show its
// name, and the lane comes before the loop so that a repeating lane still shows its title.
QString secondLine(const ChannelRow& row) {
    if (isLoading(row))
        return QStringLiteral(" decoding\u2026");
    if (isPreview(row))
        return row.name;
    if (isLaneOfClips(row))
        return row.nowPlaying && !row.nowPlaying->title.isEmpty() ? row.nowPlaying->title : QStringLiteral("Lane");
    if (isLoopRow(row))
        return QStringLiteral("Loop");
    return row.nowPlaying && !row.nowPlaying->title.isEmpty() ? row.nowPlaying->title : QStringLiteral("-");
}

namespace {

// Times are shown to the nearest whole second.
double wholeSeconds(double s) { return std::isfinite(s) ? std::floor(s + 0.5) : 0.0; }

} // namespace

QString timeText(const ChannelTimes& times) {
    return minutesText(wholeSeconds(times.positionS)) + QStringLiteral(" / ")
           + minutesText(wholeSeconds(times.durationS));
}

double progressOf(const ChannelTimes& times) {
    // Written as a negated comparison so that a NaN duration also gives 0. With 30 s of 120 s the
    // result is 0.25; 130 s of 120 s is clamped to 1.
    if (!(times.durationS > 0) || !std::isfinite(times.positionS))
        return 0;
    return std::clamp(times.positionS / times.durationS, 0.0, 1.0);
}

bool hasPauseButton(const ChannelRow& row) { return !row.oneShot(); }

bool hasSkipButton(const ChannelRow& row) { return !row.oneShot() && !isPreview(row) && !isLaneOfClips(row); }

double stopFadeS(const ChannelRow& row) { return isPreview(row) ? 0.15 : 1.0; }

// 999 gives "999 ms", 1000 gives "1.0 s" and a negative gap gives "0 ms".
QString gapText(qint64 gapMs) {
    if (gapMs >= 1000)
        return QString::number(double(gapMs) / 1000.0, 'f', 1) + QStringLiteral(" s");
    return QString::number(std::max<qint64>(0, gapMs)) + QStringLiteral(" ms");
}

QString stallText(const std::optional<Stall>& last) {
    QString text = QStringLiteral("Audio clock stalls while playing. Should stay at 0");
    // The stall's time is in milliseconds since the epoch and is converted to local time for
    // display.
    if (last)
        text += QStringLiteral(". The last one was ") + gapText(last->gapMs) + QStringLiteral(" at ")
                + clockText(QDateTime::fromMSecsSinceEpoch(last->at).toLocalTime());
    return text;
}

} // namespace vorn
