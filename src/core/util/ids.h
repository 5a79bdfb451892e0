#pragma once

// Ids of library records and channels: eight random base-36 characters.
//
// Threading: any thread.

#include <QString>

namespace vorn {

QString newId();

} // namespace vorn
