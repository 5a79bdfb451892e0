/*
 * Turns a payload into JSON text and back, for drags and the clipboard alike. Going out,
 * startDrag() and copyPayload() both wrap the text with payloadData(); coming in, acceptDrag() and
 * pastedPayload() both go through readDrag() to payloadFromText(), so the checks stand in one
 * place. No state is kept between calls.
 */
#include "widgets/drag.h"

#include "util/json.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QRectF>
#include <QWidget>

#include <cmath>

namespace vorn {

namespace {

QString mime() { return QString::fromLatin1(kDragMime); }

// Null both for a missing field and for one that is not a string. The pointer leads into o and is
// good only while o lives.
const json::string* stringField(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v ? v->if_string() : nullptr;
}

// A whole number from 0 up, written as an integer or as a double without fraction.
std::optional<qsizetype> indexField(const json::object& o) {
    const auto* v = o.if_contains("index");
    if (!v)
        return std::nullopt;
    if (const auto* i = v->if_int64())
        return *i >= 0 ? std::optional<qsizetype>(*i) : std::nullopt;
    if (const auto* u = v->if_uint64())
        return *u <= std::uint64_t(std::numeric_limits<qsizetype>::max()) ? std::optional<qsizetype>(qsizetype(*u))
                                                                           : std::nullopt;
    if (const auto* d = v->if_double()) {
        // Below 9e15 a double still holds whole numbers exactly, and the cast fits. So 3 and 3.0
        // both give 3, while 2.5, -1 and "3" give nothing.
        if (std::isfinite(*d) && *d >= 0 && *d < 9e15 && std::floor(*d) == *d)
            return qsizetype(*d);
    }
    return std::nullopt;
}

} // namespace

// Writes just the fields its kind needs. The kind is not checked here: an unknown one is written
// with its id and refused on reading.
QByteArray payloadText(const DragPayload& payload) {
    json::object o;
    o["kind"] = toJsonString(payload.kind);
    if (payload.kind == QLatin1String("pl-item")) {
        o["playlistId"] = toJsonString(payload.playlistId);
        o["index"] = std::int64_t(payload.index);
        o["trackId"] = toJsonString(payload.trackId);
    } else {
        o["id"] = toJsonString(payload.id);
        if (payload.kind == QLatin1String("pad"))
            o["trackId"] = toJsonString(payload.trackId);
    }
    return QByteArray::fromStdString(compactJson(o));
}

// The id that names the thing must be there and not empty; trackId must be a string but may be
// empty. Fields the kind does not use are ignored.
std::optional<DragPayload> payloadFromText(const QByteArray& text) {
    const auto v = parseJson(text);
    const json::object* o = v ? v->if_object() : nullptr;
    if (!o)
        return std::nullopt;
    const auto* kind = stringField(*o, "kind");
    if (!kind)
        return std::nullopt;
    DragPayload p;
    p.kind = toQString(*kind);
    const auto* id = stringField(*o, "id");
    const auto* trackId = stringField(*o, "trackId");
    if (p.kind == QLatin1String("track") || p.kind == QLatin1String("playlist")) {
        if (!id || id->empty())
            return std::nullopt;
        p.id = toQString(*id);
    } else if (p.kind == QLatin1String("pad")) {
        if (!id || id->empty() || !trackId)
            return std::nullopt;
        p.id = toQString(*id);
        p.trackId = toQString(*trackId);
    } else if (p.kind == QLatin1String("pl-item")) {
        const auto* playlistId = stringField(*o, "playlistId");
        const auto index = indexField(*o);
        if (!playlistId || playlistId->empty() || !index || !trackId)
            return std::nullopt;
        p.playlistId = toQString(*playlistId);
        p.index = *index;
        p.trackId = toQString(*trackId);
    } else {
        return std::nullopt;
    }
    return p;
}

Qt::DropAction payloadAction(const DragPayload& payload) {
    return payload.kind == QLatin1String("pl-item") ? Qt::MoveAction : Qt::CopyAction;
}

QMimeData* payloadData(const DragPayload& payload) {
    auto* data = new QMimeData;
    data->setData(mime(), payloadText(payload));
    return data;
}

Qt::DropAction startDrag(QWidget* source, const DragPayload& payload, const QPixmap& picture) {
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data.
    drag->setMimeData(payloadData(payload));
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        // The hot spot counts in logical pixels, the picture's size in device pixels: a picture 80
        // wide at ratio 2 has its middle at 40 / 2 = 20.
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2) / picture.devicePixelRatio());
    }
    const Qt::DropAction action = payloadAction(payload);
    // Returns when the drag has ended. The payload's own action is the only one offered, so held
    // modifier keys cannot turn a move into a copy.
    return drag->exec(action, action);
}

std::optional<DragPayload> readDrag(const QMimeData* data) {
    if (!data || !data->hasFormat(mime()))
        return std::nullopt;
    return payloadFromText(data->data(mime()));
}

std::optional<DragPayload> acceptDrag(QDropEvent* event, std::initializer_list<const char*> kinds) {
    if (!event)
        return std::nullopt;
    auto payload = readDrag(event->mimeData());
    const bool wanted = payload && std::any_of(kinds.begin(), kinds.end(), [&](const char* kind) {
                            return payload->kind == QLatin1String(kind);
                        });
    if (!wanted) {
        event->ignore();
        return std::nullopt;
    }
    // Set explicitly, since the action Qt proposes may differ from the payload's.
    event->setDropAction(payloadAction(*payload));
    event->accept();
    return payload;
}

// Point and row must share one coordinate system. For row 2 from y 40 to 60, a drop at 55 gives 3,
// while 45 and the exact middle, 50, give 2.
qsizetype dropIndex(const QPointF& at, const QRectF& row, qsizetype index) {
    return at.y() > row.center().y() ? index + 1 : index;
}

void copyPayload(const DragPayload& payload) {
    // The clipboard takes ownership of the data.
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(payloadData(payload));
}

std::optional<DragPayload> pastedPayload() {
    const auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? readDrag(clipboard->mimeData()) : std::nullopt;
}

} // namespace vorn
