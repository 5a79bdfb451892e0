/*
 * Draws each character from Qt's global generator, with no check that an id is already taken.
 */
#include "util/ids.h"

#include <QRandomGenerator>

namespace vorn {

QString newId() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id(8, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (auto& ch : id)
        ch = QLatin1Char(kDigits[rng->bounded(36)]);
    return id;
}

} // namespace vorn
