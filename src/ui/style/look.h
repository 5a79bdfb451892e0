#pragma once

// The shared look every view inherits: the packed IBM Plex Sans font at a
// root text size of 14 px, the palette and style sheet made from the theme
// (text fields, scroll bars, tooltips), the keyboard focus ring and the
// reduced-motion rule.
//
// Threading: GUI thread.

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vorn {

struct Theme;

inline constexpr int kRootTextPx = 14;

// Registers the packed fonts (weights 400, 500, 600). Returns how many of the
// three could be loaded; the desk falls back to other sans-serif fonts for
// the rest.
int loadDeskFonts();

// The desk's font at a pixel size and weight (400 normal, 500 medium, 600
// semibold), with the fallbacks "Segoe UI", "Helvetica Neue", then any
// sans-serif font.
QFont deskFont(int pixelSize = kRootTextPx, int weight = 400);
QFont monoFont(int pixelSize = kRootTextPx);

// Palette, style sheet and application font for a theme (called by applyTheme).
void applySharedLook(const Theme& theme);

// Whether the system asks for reduced motion.
bool prefersReducedMotion();
// A transition's length in ms: as given, or next to nothing (0) with reduced motion.
int motionMs(int ms);

// Draws the 2-pixel accent outline 2 pixels outside the focused control while
// the focus came from the keyboard (Tab, Shift+Tab, a shortcut).
// Controls that draw their own ring set this property to true.
inline constexpr const char* kOwnFocusRingProperty = "vornOwnFocusRing";

class FocusRing : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;
    // The control the ring is drawn around, or null.
    QWidget* target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* widget);
    void place();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_overlay;
};

} // namespace vorn
