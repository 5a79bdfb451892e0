#pragma once

// How a view follows a service: it names the piece of the state it shows
// (a list, a row, a flag) and is called at once, then only when that piece
// is no longer the one it had. Records and lists of the desk's states are
// shared and never changed in place, so "no longer the one" is a pointer
// comparison for them, and a value comparison for plain values.
//
// Threading: GUI thread, like the services.

#include "util/observable.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vorn {

template <typename State, typename Select, typename Changed>
[[nodiscard]] Subscription watch(Observable<State>& source, Select select, Changed changed) {
    using Piece = std::decay_t<std::invoke_result_t<Select&, const State&>>;
    auto last = std::make_shared<std::optional<Piece>>();
    return source.subscribe([last, select = std::move(select), changed = std::move(changed)](const State& s) mutable {
        Piece piece = select(s);
        if (*last && **last == piece)
            return;
        *last = piece;
        changed(piece);
    });
}

} // namespace vorn
