/*
 * Reads the stored column width and folded sections into usable values and writes the folds back
 * as text; what cannot be read gives a default, not an error.
 */
#include "desk/desk_prefs.h"

#include "util/json.h"

#include <algorithm>
#include <cmath>

namespace vorn {

int clampLibraryWidth(double width) {
    // Tested first: clamp lets NaN through, and lround has no result for it.
    if (!std::isfinite(width))
        return kLibraryInitialWidth;
    return int(std::lround(std::clamp(width, double(kLibraryMinWidth), double(kLibraryMaxWidth))));
}

int libraryWidthFrom(const std::optional<QString>& stored) {
    if (!stored)
        return kLibraryInitialWidth;
    bool ok = false;
    const double w = stored->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(w) || w <= 0)
        return kLibraryInitialWidth;
    return clampLibraryWidth(w);
}

FoldedSections foldedFrom(const std::optional<QString>& stored) {
    if (!stored)
        return {};
    const auto v = parseJson(stored->toUtf8());
    const json::object* o = v ? v->if_object() : nullptr;
    if (!o)
        return {};
    FoldedSections out;
    for (const auto& [key, value] : *o) {
        // One value that is no boolean voids the whole object, entries already read included.
        if (!value.is_bool())
            return {};
        out.insert(toQString(key), value.get_bool());
    }
    return out;
}

QString foldedText(const FoldedSections& folded) {
    QStringList keys = folded.keys();
    // A QHash has no fixed order; sorting gives equal folds equal text.
    keys.sort();
    json::object o;
    for (const QString& key : keys)
        o[std::string_view(key.toStdString())] = folded.value(key);
    return QString::fromStdString(compactJson(o));
}

} // namespace vorn
