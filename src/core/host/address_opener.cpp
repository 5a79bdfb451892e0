/*
 * Vets an address against a short list of schemes before a launcher sees it; a refusal and a
 * failed launch come back as different failure texts.
 */
#include "host/address_opener.h"

#include <QDesktopServices>

namespace vorn {

bool isOpenableAddress(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // These schemes carry their target in the path and have no host: "tel:123" has the path "123",
    // while a bare "tel:" is refused.
    return (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) && !url.path().isEmpty();
}

AddressOpener::AddressOpener(Launcher launcher) : m_launcher(std::move(launcher)) {
    if (!m_launcher)
        m_launcher = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

HostResult AddressOpener::open(const QString& address) const {
    const QUrl url(address, QUrl::StrictMode);
    if (!isOpenableAddress(url))
        return HostResult::failure(QStringLiteral("Not allowed to open %1").arg(address));
    if (!m_launcher(url))
        return HostResult::failure(QStringLiteral("Could not open %1").arg(address));
    return HostResult(json::value(nullptr));
}

} // namespace vorn
