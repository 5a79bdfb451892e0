#pragma once

// Turning library file text into a document: validation, normalisation of
// older shapes, and the whole pipeline from bytes to document.
//
// Threading: pure functions, run on the worker pool by the store.

#include "library/library_document.h"

#include <QByteArray>

#include <optional>
#include <variant>

namespace vorn {

// Nothing for a valid version-1 document, else the reason:
// "not an object", "version 2 is not 1", "board is missing", …
std::optional<QString> validateLibrary(const json::value& value);

// Brings a validated document to the current shape, in place: categories
// and surfaces supplied, pad modes checked, scenes of the older "channels"
// shape rewritten as lanes.
void normalizeLibrary(json::object& doc);

// Why a text is not a library: the parse failure, or the validation reason.
struct ParseFailure {
    bool notJson = false; // the text is not JSON at all
    QString reason;
};

// Parses, validates, normalises and builds the document.
std::variant<Doc, ParseFailure> parseLibrary(const QByteArray& bytes);

} // namespace vorn
