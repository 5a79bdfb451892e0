/*
 * Turns an ISO time into display text in the given zone, or hands back the input untouched when it
 * doesn't parse.
 */
#include "settings/about_texts.h"

#include <QDateTime>
#include <QLocale>

namespace vorn {

QString buildTimeText(const QString& iso, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        return iso;
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(at.toTimeZone(zone), QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace vorn
