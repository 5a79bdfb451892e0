#pragma once

// Drag payloads of the desk, carried as JSON text under "application/x-vorn":
//
//   "track"    id (track id)                       copy
//   "playlist" id (playlist id)                    copy
//   "pad"      id (pad id), trackId                copy
//   "pl-item"  playlistId, index, trackId          move
//
// A target reads only the data of the drag in hand, which Qt hands every
// drag event; nothing is remembered between drags, so an old payload can
// never be taken for a new one. Data that is not such a payload (not JSON,
// an unknown kind, a field of the wrong type, a negative or fractional
// index) is refused. Ctrl+C on anything draggable puts the same payload on
// the clipboard and Ctrl+V on a target reads it through the same check.
//
// Threading: GUI thread.

#include <QPixmap>
#include <QString>

#include <initializer_list>
#include <optional>

class QDropEvent;
class QMimeData;
class QPointF;
class QRectF;
class QWidget;

namespace vorn {

inline constexpr const char* kDragMime = "application/x-vorn";

struct DragPayload {
    QString kind; // "track", "playlist", "pad", "pl-item"
    QString id;
    QString trackId;
    QString playlistId;
    qsizetype index = 0;

    static DragPayload track(QString id) { return {QStringLiteral("track"), std::move(id), {}, {}, 0}; }
    static DragPayload playlist(QString id) { return {QStringLiteral("playlist"), std::move(id), {}, {}, 0}; }
    static DragPayload pad(QString id, QString trackId) {
        return {QStringLiteral("pad"), std::move(id), std::move(trackId), {}, 0};
    }
    static DragPayload playlistItem(QString playlistId, qsizetype index, QString trackId) {
        return {QStringLiteral("pl-item"), {}, std::move(trackId), std::move(playlistId), index};
    }
    bool operator==(const DragPayload&) const = default;
};

// The payload's JSON text, and the payload read back from such text
// (nothing for anything that is not one).
QByteArray payloadText(const DragPayload& payload);
std::optional<DragPayload> payloadFromText(const QByteArray& text);

// Move for "pl-item", copy for the others.
Qt::DropAction payloadAction(const DragPayload& payload);

// New drag data holding the payload (the caller owns it).
QMimeData* payloadData(const DragPayload& payload);

// Runs the drag of a payload from the source, picturing the item; returns
// the action the target took.
Qt::DropAction startDrag(QWidget* source, const DragPayload& payload, const QPixmap& picture);

// The payload of the drag data, or nothing.
std::optional<DragPayload> readDrag(const QMimeData* data);

// For drag enter, move and drop events: when the event carries a payload of
// one of the kinds, accepts it with the payload's action and gives the
// payload; otherwise ignores the event and gives nothing.
std::optional<DragPayload> acceptDrag(QDropEvent* event, std::initializer_list<const char*> kinds);

// Where a drop on a list row inserts: index + 1 when the point is below the
// middle of the row, else index.
qsizetype dropIndex(const QPointF& at, const QRectF& row, qsizetype index);

// Ctrl+C and Ctrl+V of a payload.
void copyPayload(const DragPayload& payload);
std::optional<DragPayload> pastedPayload();

} // namespace vorn
