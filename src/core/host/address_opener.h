#pragma once

// Opens web, mail and telephone addresses in the system's default handler.
// Every other scheme (file:, javascript:, custom handlers …) is refused, so a
// text that reaches the desk from outside cannot start a program.
//
// Threading: GUI thread.

#include "host/host_commands.h"

#include <QUrl>

#include <functional>

namespace vorn {

// http, https, mailto and tel.
bool isOpenableAddress(const QUrl& url);

class AddressOpener {
public:
    using Launcher = std::function<bool(const QUrl&)>;
    // Without a launcher, QDesktopServices::openUrl is used.
    explicit AddressOpener(Launcher launcher = {});

    HostResult open(const QString& address) const;

private:
    Launcher m_launcher;
};

} // namespace vorn
