#pragma once

// Title, artist, duration and cover of one audio file, read with FFmpeg from
// the file's headers (not the whole file). Never fails: a file that can't be
// read or parsed gives the title from its name and nothing else.
//
// Threading: any worker thread; each call is independent.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn {

struct TrackTags {
    QString title;
    QString artist;
    std::optional<double> durationS; // whole seconds
    std::optional<QString> cover;    // a thumbnail data URL
    bool readable = false;           // the file could be opened and parsed
    bool operator==(const TrackTags&) const = default;
};

// What the file itself says, before any fallback.
struct RawTags {
    QString title;
    QString artist;
    std::optional<double> durationSeconds; // exact, when known
    QByteArray picture;                     // the first embedded picture
    QString pictureMediaType;
    bool readable = false;
};

RawTags readRawTags(const QString& path);

// title: the tag, or cleanTitle of the name; durationS rounded (halves up),
// nothing when unknown or 0; cover: a 128-pixel thumbnail of the first
// embedded picture.
TrackTags readTrackTags(const QString& path, const QString& fileName);

} // namespace vorn
