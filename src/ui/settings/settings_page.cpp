/*
 * Creates the settings sections once, wraps each in a padded box and places the boxes in a single
 * grid, either as three columns or as one. An event filter on the main window watches its width
 * and calls arrange() when it crosses the threshold. arrange() empties the grid and fills it again
 * with the same widgets, so whatever one layout fixes, such as widths or stretches, has to be
 * undone for the other.
 */
#include "settings/settings_page.h"

#include "browser/categories_settings.h"
#include "settings/control_surfaces.h"
#include "settings/theme_section.h"
#include "style/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

// 24.5 px at the sides, 17.5 px above and below.
constexpr int kSidePx = 25;
constexpr int kEndPx = 18;

// Adding the section to the layout makes it a child of the box, so from then on arrange() moves
// boxes and never the sections themselves.
QWidget* padded(QWidget* section, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kSidePx, kEndPx, kSidePx, kEndPx);
    layout->addWidget(section);
    return box;
}

// The line is a 1 px thick widget filled by the page's #settingsLine rule. Its direction here is
// only a start: arrange() sets it again.
QFrame* line(Qt::Orientation orientation, QWidget* parent) {
    auto* l = new QFrame(parent);
    l->setObjectName(QStringLiteral("settingsLine"));
    if (orientation == Qt::Horizontal)
        l->setFixedHeight(1);
    else
        l->setFixedWidth(1);
    l->setAttribute(Qt::WA_StyledBackground);
    return l;
}

} // namespace

SettingsPage::SettingsPage(CurrentLibrary& current, Preferences& prefs, QWidget* window, QWidget* parent)
    : QWidget(parent), m_window(window) {
    setObjectName(QStringLiteral("settingsPage"));
    m_theme = new ThemeSection(prefs, this);
    m_categories = new CategoriesSettings(current, this);
    m_surfaces = new ControlSurfacesSettings(current, this);
    m_listening = new QWidget(this);
    m_listening->setObjectName(QStringLiteral("listeningPlace"));
    // The layout installs itself on the widget and is reached through layout() afterwards. Its
    // margins are zero because the padded box around it already has them.
    new QVBoxLayout(m_listening);
    m_listening->layout()->setContentsMargins(0, 0, 0, 0);
    m_sound = new QWidget(this);
    m_sound->setObjectName(QStringLiteral("soundPlace"));
    new QVBoxLayout(m_sound);
    m_sound->layout()->setContentsMargins(0, 0, 0, 0);
    m_themeBox = padded(m_theme, this);
    m_soundBox = padded(m_sound, this);
    m_soundLine = line(Qt::Horizontal, this);
    m_categoriesBox = padded(m_categories, this);
    m_surfacesBox = padded(m_surfaces, this);
    m_listeningBox = padded(m_listening, this);
    for (QFrame*& l : m_lines)
        l = line(Qt::Horizontal, this);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    const auto restyle = [this] {
        setStyleSheet(QStringLiteral("#settingsLine { background: %1; }").arg(tokenColor(Token::Line).name()));
    };
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, restyle);
    // Without a window no filter is installed, and the page stays in the one-column layout.
    if (m_window)
        m_window->installEventFilter(this);
    arrange(m_window && m_window->width() >= kWideFromPx);
}

// Only a crossing triggers work: from 1023 to 1024 px it rearranges, from 1024 to 1300 px it does
// not. The event is passed on, so the window still handles its own resize.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        const bool wide = m_window->width() >= kWideFromPx;
        if (wide != m_wide)
            arrange(wide);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::arrange(bool wide) {
    // m_wide starts out false, so without m_arranged a first call for the narrow layout would look
    // like no change and leave the grid empty.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // The sections keep their parent (taking a tree of widgets to another
    // would polish it all again); only their places in the grid move.
    while (QLayoutItem* item = m_grid->takeAt(0))
        delete item; // a nested column's layout goes with it, its widgets stay
    // Stretches belong to the grid and outlive its items: the wide layout's stretch on row 3 would
    // otherwise pull at the first line in the narrow one. Ten covers the nine rows used below.
    for (int i = 0; i < 10; ++i) {
        m_grid->setColumnStretch(i, 0);
        m_grid->setRowStretch(i, 0);
    }
    // A fixed height or width sets both minimum and maximum, so the other direction has to be
    // released first. Without that, a line turned from horizontal to vertical would stay 1 px
    // high.
    const auto orient = [](QFrame* l, Qt::Orientation o) {
        if (o == Qt::Horizontal) {
            l->setMinimumWidth(0);
            l->setMaximumWidth(QWIDGETSIZE_MAX);
            l->setFixedHeight(1);
        } else {
            l->setMinimumHeight(0);
            l->setMaximumHeight(QWIDGETSIZE_MAX);
            l->setFixedWidth(1);
        }
    };
    m_categories->setMaximumWidth(wide ? QWIDGETSIZE_MAX : 460);
    orient(m_soundLine, Qt::Horizontal);
    if (wide) {
        // With two lines of 1 px these widths take 622 px, so a page 1024 px wide leaves 402 px to
        // the third column.
        m_themeBox->setFixedWidth(300);
        m_soundBox->setFixedWidth(300);
        m_categoriesBox->setFixedWidth(320);
        orient(m_lines[0], Qt::Vertical);
        orient(m_lines[1], Qt::Vertical);
        orient(m_lines[2], Qt::Horizontal);
        auto* first = new QVBoxLayout;
        first->setContentsMargins(0, 0, 0, 0);
        first->setSpacing(0);
        first->addWidget(m_themeBox);
        first->addWidget(m_soundLine);
        first->addWidget(m_soundBox);
        first->addStretch(1);
        m_grid->addLayout(first, 0, 0, 4, 1);
        m_grid->addWidget(m_lines[0], 0, 1, 4, 1);
        m_grid->addWidget(m_categoriesBox, 0, 2, 4, 1, Qt::AlignTop);
        m_grid->addWidget(m_lines[1], 0, 3, 4, 1);
        m_grid->addWidget(m_surfacesBox, 0, 4);
        m_grid->addWidget(m_lines[2], 1, 4);
        m_grid->addWidget(m_listeningBox, 2, 4);
        m_grid->setColumnStretch(4, 1);
        // Row 3 is empty in the last column and takes the spare height, so the surfaces and the
        // listening page stay together at the top.
        m_grid->setRowStretch(3, 1);
    } else {
        // Lifts the fixed widths the wide layout set, so the boxes can fill the single column.
        for (QWidget* box : {m_themeBox, m_soundBox, m_categoriesBox}) {
            box->setMinimumWidth(0);
            box->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        QWidget* order[] = {m_themeBox,   m_soundLine,    m_soundBox, m_lines[0],   m_categoriesBox,
                            m_lines[1],   m_surfacesBox, m_lines[2], m_listeningBox};
        for (QFrame* l : m_lines)
            orient(l, Qt::Horizontal);
        // The bound has to match the number of entries in order; a section added there needs it
        // raised.
        for (int row = 0; row < 9; ++row)
            m_grid->addWidget(order[row], row, 0);
        m_grid->setColumnStretch(0, 1);
    }
}

} // namespace vorn
