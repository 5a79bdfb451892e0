/*
 * Lets the user pick a theme from a single-choice list and puts the pick into effect at once.
 * ThemeSection makes one ThemeOption for each theme and checks the stored one; when the choice
 * moves, its handler applies the new theme, then stores its id in the preferences. The
 * themeChanged signal makes the section rebuild its style sheet and repaint. Options paint their
 * state in the applied theme's colours, read at paint time, while a ThemeSwatch keeps to the
 * colours of the theme it was given.
 */
#include "settings/theme_section.h"

#include "shell/accessibility.h"
#include "style/look.h"
#include "util/preferences.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {

// The theme is held by reference, here and in ThemeOption, so it must outlive the widget.
ThemeSwatch::ThemeSwatch(const Theme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {
    setFixedSize(88, 49);
    // Presses on the swatch go through to the option beneath, which is the button; the name and
    // hint labels do the same.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border's centre line mid-pixel, so the line fills whole
    // pixels and stays sharp.
    const QRectF box(0.5, 0.5, width() - 1.0, height() - 1.0);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.setClipPath(clip);
    p.fillRect(box, m_theme.color(Token::Night));
    p.fillRect(QRectF(0, 0, 21, height()), m_theme.color(Token::Panel));
    const double left = 21 + 5.25;
    // At 88 px wide a row starts at 26.25 and is 88 - 26.25 - 5.25 = 56.5 wide; its bar is then
    // 35.5 long and ends 7 px before the row does.
    const double rowWidth = width() - left - 5.25;
    const struct {
        Token dot;
        Token bar;
    } rows[] = {{Token::Accent, Token::InkMuted}, {Token::LoopTone, Token::InkFaint}};
    double top = 5.25;
    for (const auto& row : rows) {
        const QRectF r(left, top, rowWidth, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(m_theme.color(Token::Surface));
        p.drawRoundedRect(r, 3, 3);
        p.setBrush(m_theme.color(row.dot));
        p.drawEllipse(QPointF(r.left() + 7, r.center().y()), 3.5, 3.5);
        p.setBrush(m_theme.color(row.bar));
        p.drawRoundedRect(QRectF(r.left() + 14, r.center().y() - 1.75, r.width() - 21, 3.5), 1.75, 1.75);
        top += 14 + 3.5;
    }
    // The clip runs along the border's centre line and would cut off its outer half, so it is
    // dropped before the border is drawn.
    p.setClipping(false);
    p.setPen(QPen(m_theme.color(Token::Line), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
}

ThemeOption::ThemeOption(const Theme& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme) {
    setObjectName(QStringLiteral("themeOption"));
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(theme.name);
    setAccessibleDescription(theme.hint);
    // This comes after setCheckable: setAccessibleRole asks for the accessible interface at once,
    // and the desk's factory picks the kind that reports a checked state for a button that is
    // already checkable.
    setAccessibleRole(this, QAccessible::RadioButton);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    // The wide right margin keeps the texts clear of the check mark, which paintEvent draws around
    // a point 16 px from the right edge.
    row->setContentsMargins(7, 7, 32, 7);
    row->setSpacing(12);
    row->addWidget(new ThemeSwatch(theme, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(theme.name, this);
    name->setFont(deskFont(14, 500));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hint = new QLabel(theme.hint, this);
    hint->setObjectName(QStringLiteral("themeHint"));
    hint->setFont(deskFont(13));
    hint->setWordWrap(true);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
}

QSize ThemeOption::sizeHint() const { return layout()->sizeHint(); }
QSize ThemeOption::minimumSizeHint() const { return layout()->minimumSize(); }
// The hint wraps: the option is as tall as its width makes it.
int ThemeOption::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ThemeOption::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void ThemeOption::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void ThemeOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Being checked wins over hover, so the chosen option looks the same under the mouse. The
    // focus ring comes last and lies over either look.
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(Token::Raised));
        p.drawRoundedRect(box, 8, 8);
        QColor ring = tokenColor(Token::Accent);
        ring.setAlphaF(0.7);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
        // The check mark.
        QPainterPath tick;
        // For an option 200 × 60 the centre is (184, 30), and the tick runs (179, 30), (182.5,
        // 33.5), (189, 26).
        const QPointF c(width() - 16, height() / 2.0);
        tick.moveTo(c + QPointF(-5, 0));
        tick.lineTo(c + QPointF(-1.5, 3.5));
        tick.lineTo(c + QPointF(5, -4));
        p.setPen(QPen(tokenColor(Token::Accent), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(Token::Surface));
        p.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus()) {
        p.setPen(QPen(tokenColor(Token::Accent), 2));
        p.setBrush(Qt::NoBrush);
        // One more pixel of inset keeps the 2 px ring inside the widget, where it is not cut off
        // at the edge.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
}

ThemeSection::ThemeSection(Preferences& prefs, QWidget* parent) : QWidget(parent), m_prefs(prefs) {
    setObjectName(QStringLiteral("themeSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* heading = new QLabel(QStringLiteral("Theme"), this);
    heading->setObjectName(QStringLiteral("settingsMuted"));
    heading->setFont(deskFont(13));
    column->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("The whole desk follows. The accent always means what is sounding."), this);
    text->setObjectName(QStringLiteral("settingsMuted"));
    text->setFont(deskFont(13));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(5);

    // The options sit in a widget of their own so that a screen reader meets them as one named
    // group, apart from the heading and the explanation.
    auto* options = new QWidget(this);
    options->setAccessibleName(QStringLiteral("Theme"));
    setAccessibleRole(options, QAccessible::Grouping);
    auto* list = new QVBoxLayout(options);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(5);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    const QString stored = storedTheme(prefs);
    for (const Theme& theme : themes()) {
        auto* option = new ThemeOption(theme, options);
        // When the stored id matches no theme, no option is checked and chosen() returns an empty
        // string.
        option->setChecked(theme.id == stored);
        m_group->addButton(option);
        list->addWidget(option);
    }
    column->addWidget(options);
    column->addStretch(1);
    // Connected after the options are filled in, so checking the stored one above neither applies
    // nor stores anything. Listening for the toggle rather than the click also catches a choice
    // moved with the arrow keys.
    connect(m_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool on) {
        // A change of choice toggles two buttons, the old one off and the new one on; skipping the
        // first applies the theme once.
        if (!on)
            return;
        const QString id = static_cast<ThemeOption*>(b)->theme().id;
        applyTheme(id);
        storeTheme(m_prefs, id);
    });
    // The style sheet holds the colour as fixed text, so it has to be built again for each theme.
    // The update also repaints the options, which lie inside this widget.
    const auto restyle = [this] {
        setStyleSheet(QStringLiteral("#settingsMuted, #themeHint { color: %1; }").arg(tokenColor(Token::InkMuted).name()));
        update();
    };
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, restyle);
}

QString ThemeSection::chosen() const {
    auto* b = m_group->checkedButton();
    return b ? static_cast<ThemeOption*>(b)->theme().id : QString();
}

// Returns null for an id that no option has.
ThemeOption* ThemeSection::option(const QString& id) const {
    for (auto* b : m_group->buttons())
        if (static_cast<ThemeOption*>(b)->theme().id == id)
            return static_cast<ThemeOption*>(b);
    return nullptr;
}

} // namespace vorn
