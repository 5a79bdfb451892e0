#pragma once

// The shared slot pages outside the main window (settings) edit through:
// nothing while the library loads, then the current document and the way
// to change it.
//
// Threading: GUI thread.

#include "desk/edit_history.h"
#include "library/library_document.h"
#include "util/observable.h"

#include <functional>

namespace vorn {

struct LibrarySlot {
    using Edit = std::function<Doc(const Doc&)>;
    Doc lib; // null while the library loads
    // An edit of the settings' own (categories): one undo record, "settings".
    std::function<void(const Edit&)> setLib;
    // An edit naming the record it changes ("surface:<id>") and whether it
    // removes something, so undo takes it back as a step of its own.
    std::function<void(const QString& record, EditHistory::Kind kind, const Edit&)> change;
};

class CurrentLibrary : public Observable<LibrarySlot> {
public:
    void put(LibrarySlot slot) {
        publish([&](LibrarySlot& s) { s = std::move(slot); });
    }
};

} // namespace vorn
