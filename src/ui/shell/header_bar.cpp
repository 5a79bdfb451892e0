/*
 * Lays out the window's top strip in one row and keeps its clock running. A click on a page link
 * does not change the page here: it emits routeRequested with the link's path, and setRoute moves
 * the highlight when it is told the page. A repeating timer drives tick, which writes the clock's
 * text, and themeChanged drives restyle, while the background and bottom line are painted by hand.
 */
#include "shell/header_bar.h"
#include "shell/accessibility.h"

#include "style/look.h"
#include "style/theme.h"

#include "host/product.h"
#include "util/texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace vorn {

namespace {
constexpr int kHeaderHeight = 39; // 38.5 px at the root text size, whole pixels here
} // namespace

HeaderBar::HeaderBar(TimerService& timers, QWidget* parent, Clock clock)
    : QWidget(parent), m_timers(timers), m_clock(std::move(clock)) {
    // An empty function would throw when called, so the default has to be in place before the
    // first tick() below.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    setObjectName(QStringLiteral("header"));
    setFixedHeight(kHeaderHeight);

    auto* row = new QHBoxLayout(this);
    // The 1 px bottom margin keeps the row off the line that paintEvent draws there.
    row->setContentsMargins(17, 0, 17, 1);
    row->setSpacing(14);

    m_name = new QLabel(QString::fromLatin1(kProductName), this);
    m_name->setObjectName(QStringLiteral("productName"));
    m_name->setFont(deskFont(17, 600));
    row->addWidget(m_name);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("pages"));
    // The role goes on first, before the name on the next line.
    setAccessibleRole(nav, QAccessible::PageTabList); // before its name, which a screen reader may ask for at once
    nav->setAccessibleName(QStringLiteral("Pages"));
    auto* links = new QHBoxLayout(nav);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(2);
    const auto makeLink = [&](const QString& text, const QString& path) {
        auto* b = new PageLink(text, nav);
        b->setAccessibleName(text);
        b->setObjectName(QStringLiteral("pageLink"));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(deskFont(13, 500));
        // The path is captured by value because makeLink's argument is gone by the time of a
        // click. The click also toggles the checkable link itself; setRoute writes the state of
        // all three links from the path.
        connect(b, &QPushButton::clicked, this, [this, path] { Q_EMIT routeRequested(path); });
        links->addWidget(b);
        return b;
    };
    m_desk = makeLink(QStringLiteral("Desk"), QStringLiteral("/"));
    m_settings = makeLink(QStringLiteral("Settings"), QStringLiteral("/settings"));
    m_about = makeLink(QStringLiteral("About"), QStringLiteral("/about"));
    row->addWidget(nav);
    row->addStretch(1);

    m_build = new QLabel(buildLabel(deskBuildRecord()), this);
    m_build->setObjectName(QStringLiteral("buildLabel"));
    m_build->setFont(deskFont(12));
    row->addWidget(m_build);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("clock"));
    m_time->setFont(deskFont(13, 500));
    row->addWidget(m_time);

    // Needs the three links made above.
    setRoute(QStringLiteral("/"));
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &HeaderBar::restyle);
    // Shows the time at once; the timer's first call comes only after a second.
    tick();
    m_tick = m_timers.every(1000, [this] { tick(); });
}

// The timer's callback holds this pointer, so it must be cancelled before the bar goes. The timer
// service is held by reference and has to outlive the bar.
HeaderBar::~HeaderBar() { m_timers.cancel(m_tick); }

// Paths are compared whole: "/about" lights About, but "/about/more" lights Desk.
void HeaderBar::setRoute(const QString& path) {
    const bool settings = path == QLatin1String("/settings");
    const bool about = path == QLatin1String("/about");
    m_settings->setChecked(settings);
    m_about->setChecked(about);
    m_desk->setChecked(!settings && !about);
}

QString HeaderBar::clockShown() const { return m_time->text(); }

void HeaderBar::tick() { m_time->setText(clockText(m_clock())); }

void HeaderBar::restyle() {
    const Theme& t = currentTheme();
    const auto c = [&t](Token token) { return t.color(token).name(); };
    // The checked rule stands after the hover rule: both weigh the same, so the later one wins and
    // the current page's link keeps its background under the mouse.
    setStyleSheet(QStringLiteral("#productName { color: %1; }"
                                 "#buildLabel { color: %2; }"
                                 "#clock { color: %3; }"
                                 "#pageLink { background: transparent; color: %4; border: none; border-radius: 6px;"
                                 " padding: 4px 10px; }"
                                 "#pageLink:hover { background: %5; color: %1; }"
                                 "#pageLink:checked { background: %6; color: %1; }")
                      .arg(c(Token::Ink), c(Token::InkFaint), c(Token::InkSoft), c(Token::InkMuted), c(Token::Raised),
                           c(Token::High)));
    // The background is not in the style sheet; paintEvent reads its colours afresh, so a new
    // theme needs a repaint too.
    update();
}

void HeaderBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), tokenColor(Token::Night));
    p.fillRect(QRect(0, height() - 1, width(), 1), tokenColor(Token::Line));
}

} // namespace vorn
