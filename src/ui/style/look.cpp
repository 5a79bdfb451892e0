/*
 * Turns a theme into application-wide settings and keeps a ring around the control focused from
 * the keyboard. Token colours reach widgets in two ways, through palette roles and through a style
 * sheet whose placeholders are replaced by hex colours. The ring works as an event filter on the
 * application: eventFilter picks the control, follow stores it, and place moves, rebuilds or hides
 * a single overlay widget. The application object must exist before fonts are loaded or the ring
 * is made.
 */
#include "style/look.h"

#include "style/theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QDir>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

// Gives "#rrggbb" and drops alpha, so a translucent token would come out opaque in the style
// sheet.
QString hex(const Theme& t, Token token) { return t.color(token).name(QColor::HexRgb); }

// Fills a template in which each "%name" stands for the token of that tokenName. A new placeholder
// has to match a token's name exactly, or it is left in the sheet or half replaced by a shorter
// name.
QString styleSheetFor(const Theme& t) {
    // Inputs carry a 1 px transparent border when idle, so focus or hover changes only its colour
    // and the text doesn't shift. Heights here are content heights: 32 px plus the two border
    // lines makes a field 34 px tall.
    QString css = QStringLiteral(R"(
QToolTip { background: %high; color: %ink; border: 1px solid %line-strong; padding: 4px 6px; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {
  background: %raised; color: %ink; border: 1px solid transparent; border-radius: 6px;
  padding: 0px 10px; selection-background-color: %accent; selection-color: %night;
}
QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 32px; max-height: 32px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: %accent; }
QComboBox {
  background: %raised; color: %ink; border: 1px solid transparent; border-radius: 6px;
  padding: 0px 8px 0px 10px; min-height: 32px; max-height: 32px;
}
QComboBox::drop-down {
  subcontrol-origin: padding; subcontrol-position: center right; width: 16px; border: none; background: transparent;
}
QComboBox:hover { border-color: %line-bright; }
QComboBox:focus { border-color: %accent; }
QComboBox QAbstractItemView {
  background: %surface; color: %ink; border: 1px solid %line-strong;
  selection-background-color: %high; selection-color: %ink; outline: none;
}
QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; border: none; }
QScrollBar:horizontal { height: 10px; background: transparent; margin: 0px; border: none; }
QScrollBar::handle { background: %line-bright; border: 2px solid %night; border-radius: 5px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: %ink-faint; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QMenu { background: %surface; color: %ink; border: 1px solid %line-strong; padding: 4px 0px; }
QMenu::item { padding: 5px 14px; min-height: 18px; }
QMenu::item:selected { background: %high; }
QMenu::separator { height: 1px; background: %line; margin: 5px 0px; }
)");
    // Longest names first, so "%ink" does not eat the start of "%ink-soft".
    std::vector<Token> order;
    // Relies on the token values running from 0 to kTokenCount - 1 without gaps.
    for (std::size_t i = 0; i < kTokenCount; ++i)
        order.push_back(Token(i));
    std::sort(order.begin(), order.end(), [](Token a, Token b) {
        return std::strlen(tokenName(a)) > std::strlen(tokenName(b));
    });
    // The inserted colours contain no percent sign, so a later pass can't match inside an earlier
    // replacement.
    for (Token token : order)
        css.replace(QLatin1Char('%') + QLatin1String(tokenName(token)), hex(t, token));
    return css;
}

// Covers what the style sheet has no rule for, since the base style paints from these roles.
// Colours are set for all groups first and the disabled texts are overridden at the end.
QPalette paletteFor(const Theme& t) {
    QPalette p;
    // QPalette::All writes the active, inactive and disabled groups at once.
    const auto set = [&p](QPalette::ColorRole role, const QColor& c) {
        p.setColor(QPalette::All, role, c);
    };
    set(QPalette::Window, t.color(Token::Night));
    set(QPalette::WindowText, t.color(Token::Ink));
    set(QPalette::Base, t.color(Token::Raised));
    set(QPalette::AlternateBase, t.color(Token::Surface));
    set(QPalette::Text, t.color(Token::Ink));
    set(QPalette::Button, t.color(Token::Raised));
    set(QPalette::ButtonText, t.color(Token::Ink));
    set(QPalette::BrightText, t.color(Token::Ink));
    set(QPalette::Highlight, t.color(Token::Accent));
    set(QPalette::HighlightedText, t.color(Token::Night));
    set(QPalette::ToolTipBase, t.color(Token::High));
    set(QPalette::ToolTipText, t.color(Token::Ink));
    set(QPalette::Link, t.color(Token::Accent));
    set(QPalette::LinkVisited, t.color(Token::Accent));
    set(QPalette::Light, t.color(Token::High));
    set(QPalette::Midlight, t.color(Token::Raised));
    set(QPalette::Mid, t.color(Token::LineStrong));
    set(QPalette::Dark, t.color(Token::Line));
    set(QPalette::Shadow, t.color(Token::Night));
    // Token colours come back by value, so fading this copy to half opacity leaves the theme's ink
    // as it is.
    QColor placeholder = t.color(Token::Ink);
    placeholder.setAlphaF(0.5);
    set(QPalette::PlaceholderText, placeholder);
    // Has to follow the calls above: setting a role for all groups later would overwrite these
    // disabled colours.
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.color(Token::InkFaint));
    p.setColor(QPalette::Disabled, QPalette::Text, t.color(Token::InkFaint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.color(Token::InkFaint));
    return p;
}

// Mouse, window activation and focus set by code all count as not keyboard. A control that regains
// focus because its window became active therefore gets no ring until the next Tab or shortcut.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Drawn over the window, above the focused control; lets every click through.
class RingOverlay : public QWidget {
public:
    // The overlay is a child of the window and lies above its controls, so it must neither take
    // clicks or focus nor fill its background, which would cover the control inside the ring.
    explicit RingOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its path, so insetting by 1 px keeps the whole stroke inside
        // the widget, on its outermost 2 px.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// Fusion with one change: the style draws no focus marks of its own (the
// dotted frame, the highlighted button edge), so only the desk's focus ring
// shows, and only when the focus came from the keyboard.
class DeskStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style passed to it.
    DeskStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect)
            return;
        if (element == PE_PanelButtonCommand && option && (option->state & State_HasFocus)) {
            QStyleOption copy(*option);
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

// A font that can't be added returns -1 and is merely not counted, so the result lies between 0
// and 3 and the remaining files are still tried.
int loadDeskFonts() {
    int loaded = 0;
    for (const char* file : {":/fonts/IBMPlexSans-Regular.woff2", ":/fonts/IBMPlexSans-Medium.woff2",
                             ":/fonts/IBMPlexSans-SemiBold.woff2"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0)
            ++loaded;
    }
    return loaded;
}

// Families are tried in the order given, and the style hint steers the choice when none is
// installed. Size and weight are passed on unchecked, so the size must be above 0.
QFont deskFont(int pixelSize, int weight) {
    QFont f;
    f.setFamilies({QStringLiteral("IBM Plex Sans"), QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Keeps the family and weight of the system's fixed-width font and replaces only its size.
QFont monoFont(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    return f;
}

// Does nothing without a QApplication, for example under a plain QCoreApplication. Otherwise it
// can be called again for each theme change.
void applySharedLook(const Theme& theme) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (!dynamic_cast<DeskStyle*>(QApplication::style()))
            QApplication::setStyle(new DeskStyle);
        QApplication::setFont(deskFont());
        QApplication::setPalette(paletteFor(theme));
        app->setStyleSheet(styleSheetFor(theme));
        app->setProperty("vornTheme", theme.id);
    }
}

bool prefersReducedMotion() {
#ifdef Q_OS_WIN
    // A failed query counts as no preference, so motion stays on.
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return !animations;
    return false;
#else
    // GTK desktops keep the switch in their settings file.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The first file that holds the key decides. A file that is absent or lacks the key passes the
    // question on to the next one, and with no answer motion stays on.
    for (const char* file : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
        const QString path = QDir(config).filePath(QString::fromLatin1(file));
        if (!QFileInfo::exists(path))
            continue;
        QSettings ini(path, QSettings::IniFormat);
        const QVariant v = ini.value(QStringLiteral("Settings/gtk-enable-animations"));
        if (v.isValid()) {
            // The value is compared as text: "false", " False " and "0" mean reduced motion, while
            // "1", "true" or an unknown word leave animations on.
            const QString s = v.toString().trimmed().toLower();
            return s == QLatin1String("false") || s == QLatin1String("0");
        }
    }
    return false;
#endif
}

int motionMs(int ms) {
    // Asked once, on the first call, so a change of the system setting shows only after a restart.
    // With reduced motion a 200 ms transition becomes 0.
    static const bool reduced = prefersReducedMotion();
    return reduced ? 0 : ms;
}

// A filter on the application sees the events of all its GUI-thread objects, so controls need no
// registration.
FocusRing::FocusRing(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FocusRing::~FocusRing() {
    // The application may already be gone when the ring is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
    // The window owns the overlay as its child. If the window went first, the QPointer is null and
    // this deletes nothing.
    delete m_overlay.data();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Acts only on the widget that really holds the focus now, and ignores focus events sent
        // to other objects.
        if (widget && widget == QApplication::focusWidget()) {
            const bool keyboard = isKeyboardReason(static_cast<QFocusEvent*>(event)->reason());
            const bool ownRing = widget->property(kOwnFocusRingProperty).toBool();
            // A control focused by mouse, or one that draws its own ring, clears the target and so
            // hides the ring left from before.
            follow(keyboard && !ownRing ? widget : nullptr);
        }
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_target)
            follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
        // Moving or hiding any ancestor also changes where the target appears. The overlay is
        // neither target nor ancestor, so its own move and show events don't lead back into
        // place().
        if (m_target && watched->isWidgetType()
            && (watched == m_target || static_cast<QWidget*>(watched)->isAncestorOf(m_target)))
            place();
        break;
    default:
        break;
    }
    // The filter only watches; returning true would keep the event from its receiver.
    return false;
}

// Passing null is how the ring is hidden, since place() hides the overlay when there is no target.
void FocusRing::follow(QWidget* widget) {
    m_target = widget;
    place();
}

void FocusRing::place() {
    if (!m_target || !m_target->isVisible() || !m_target->window()) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    QWidget* window = m_target->window();
    // An overlay can only draw inside its own window, so a target in another window, such as a
    // dialog, needs a new one.
    if (!m_overlay || m_overlay->parentWidget() != window) {
        delete m_overlay.data();
        m_overlay = new RingOverlay(window);
    }
    const QRect r(m_target->mapTo(window, QPoint(0, 0)), m_target->size());
    // Four pixels on each side: the stroke takes the outer 2 and leaves a gap of 2. A 100 x 32
    // control gets a 108 x 40 overlay.
    m_overlay->setGeometry(r.adjusted(-4, -4, 4, 4));
    // Siblings created or raised since the last call would otherwise lie above the ring.
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}

} // namespace vorn
