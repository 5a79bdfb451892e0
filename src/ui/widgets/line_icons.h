#pragma once

// The desk's small line icons, drawn with the painter in one stroke colour
// on a 24-unit grid scaled to the box they are given, so they stay sharp at
// any size and follow the theme.
//
// Threading: GUI thread.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace vorn {

enum class LineIcon {
    FolderSearch,  // a folder with a magnifier
    Speaker,       // a speaker
    Floppy,        // a floppy disk
    FolderCross,   // a folder with a cross
    PictureCross,  // a crossed-out picture
    FileWarning,   // a file with a warning mark
    Warning,       // a warning triangle
    Cross,         // dismiss, close
    Bin,           // delete
    ChevronDown,   // an open section
    ChevronRight,  // a folded section
    Plus,
    Tag,           // a category
    Folder,        // a plain folder
    Refresh,       // rescan
    Settings,      // a cog
    Play,          // filled
    Pause,         // filled
    Keyboard,      // a keyboard: a set of shortcuts
    Faders,        // vertical faders: a MIDI controller
    Check,         // done
};

void paintLineIcon(QPainter& p, LineIcon icon, const QRectF& box, const QColor& color);
// The icon as a QIcon for buttons, at the screen's pixel ratio.
QIcon lineIconImage(LineIcon icon, int px, const QColor& color);

// An icon as a widget of a fixed size; it takes no focus and says nothing to
// a screen reader (the control it belongs to carries the name).
class LineIconView : public QWidget {
    Q_OBJECT
public:
    LineIconView(LineIcon icon, int size, QWidget* parent = nullptr);
    void setIcon(LineIcon icon);
    void setColor(const QColor& color);
    LineIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIcon m_icon;
    QColor m_color;
};

} // namespace vorn
