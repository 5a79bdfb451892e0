#pragma once

// What the desk answers to one text from a remote client (a button deck on
// this computer): "hello" gets the desk's greeting, "catalogue" the whole
// catalogue with what is lit, "run" hands back the command to run (and its
// value) without a reply, and anything else one "error" that names what was
// wrong. Nothing here keeps state between messages or clients.
//
// Threading: a pure function, called on the desk's thread by the hub.

#include "control/control_hub.h"

namespace vorn::control {

inline constexpr int kRemoteProtocol = 1;

RemoteReply handleRemoteText(const QString& text, const LibraryDocument& lib, const PlayerState& state,
                             const AirHandle* air, const QString& version);

} // namespace vorn::control
