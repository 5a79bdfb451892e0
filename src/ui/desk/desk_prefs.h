#pragma once

// The desk's own preferences for its frame: the library column's width and
// the folded sections, with how a stored value is read back.

#include <QHash>
#include <QString>

#include <optional>

namespace vorn {

// A decimal number of pixels.
inline constexpr const char* kPrefLibraryWidth = "vorn:library-width";
// A JSON object from section key ("scenes", "playlists", "soundboard") to true when folded.
inline constexpr const char* kPrefFolded = "vorn:folded";

inline constexpr int kLibraryMinWidth = 240;
inline constexpr int kLibraryMaxWidth = 560;
inline constexpr int kLibraryInitialWidth = 320;
inline constexpr int kLibraryWidthStep = 16;

// Clamped to 240 … 560 and rounded to a whole pixel; a width that is no
// number gives 320.
int clampLibraryWidth(double width);
// The stored text: a finite number above 0, clamped; anything else 320.
int libraryWidthFrom(const std::optional<QString>& stored);

using FoldedSections = QHash<QString, bool>;
// An object of booleans; anything else folds nothing.
FoldedSections foldedFrom(const std::optional<QString>& stored);
// The object as stored: every key with its boolean.
QString foldedText(const FoldedSections& folded);

} // namespace vorn
