#pragma once

// The shared slot pages outside the main window (settings) edit through:
// nothing while the library loads, then the current document and the way
// to change it.
//
// Threading: GUI thread.

#include "library/library_document.h"
#include "util/observable.h"

#include <functional>

namespace vorn {

struct LibrarySlot {
    Doc lib; // null while the library loads
    std::function<void(const std::function<Doc(const Doc&)>&)> setLib;
};

class CurrentLibrary : public Observable<LibrarySlot> {
public:
    void put(LibrarySlot slot) {
        publish([&](LibrarySlot& s) { s = std::move(slot); });
    }
};

} // namespace vorn
