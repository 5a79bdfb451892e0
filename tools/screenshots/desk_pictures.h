#pragma once

// Pictures of the desk for the guide: each view and state it explains,
// arranged on a demonstration desk and grabbed offscreen at 1600 x 1000 (the
// transport bar close up, at the window's width). Files are named
// "<theme>-<view>.png", e.g. "console-desk.png".
//
// Threading: GUI thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace vorn::shots {

class DemoDesk;

inline constexpr QSize kPictureSize{1600, 1000};
// A picture file is kept under this many bytes.
inline constexpr qint64 kMaxPictureBytes = 300 * 1024;

enum class View { Desk, Browser, Playlist, Timeline, Pads, Transport, Banner, Settings };

struct ViewPicture {
    View view;
    const char* name; // the file name's second half
};

// Every picture, in the guide's order.
const std::vector<ViewPicture>& viewPictures();

// Applies the theme, arranges the desk for the view, grabs it and puts the
// desk back as it was (everything sounding, nothing selected, the desk page).
// size: the window's, kPictureSize unless given.
QImage grabView(DemoDesk& desk, View view, const QString& themeId, QSize size = kPictureSize);

// Writes a PNG; a picture that comes out over kMaxPictureBytes is written
// again in 256 colours. Returns the bytes written, or -1.
qint64 savePicture(const QImage& picture, const QString& path);

} // namespace vorn::shots
