#include "settings/settings_page.h"

#include "browser/categories_settings.h"
#include "settings/control_surfaces.h"
#include "settings/theme_section.h"
#include "style/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

// 24.5 px at the sides, 17.5 px above and below.
constexpr int kSidePx = 25;
constexpr int kEndPx = 18;

QWidget* padded(QWidget* section, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kSidePx, kEndPx, kSidePx, kEndPx);
    layout->addWidget(section);
    return box;
}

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
    new QVBoxLayout(m_listening);
    m_listening->layout()->setContentsMargins(0, 0, 0, 0);
    m_themeBox = padded(m_theme, this);
    m_categoriesBox = padded(m_categories, this);
    m_surfacesBox = padded(m_surfaces, this);
    m_listeningBox = padded(m_listening, this);
    const auto restyle = [this] {
        setStyleSheet(QStringLiteral("#settingsLine { background: %1; }").arg(tokenColor(Token::Line).name()));
    };
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, restyle);
    if (m_window)
        m_window->installEventFilter(this);
    arrange(m_window && m_window->width() >= kWideFromPx);
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        const bool wide = m_window->width() >= kWideFromPx;
        if (wide != m_wide)
            arrange(wide);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::arrange(bool wide) {
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // The sections stay; only the boxes around them and the lines are made anew.
    for (QWidget* box : {m_themeBox, m_categoriesBox, m_surfacesBox, m_listeningBox})
        box->setParent(this);
    qDeleteAll(findChildren<QFrame*>(QStringLiteral("settingsLine"), Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QWidget*>(QStringLiteral("settingsColumn"), Qt::FindDirectChildrenOnly));
    delete layout();

    m_categories->setMaximumWidth(wide ? QWIDGETSIZE_MAX : 460);
    if (wide) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_themeBox->setFixedWidth(300);
        m_categoriesBox->setFixedWidth(320);
        row->addWidget(m_themeBox, 0, Qt::AlignTop);
        row->addWidget(line(Qt::Vertical, this));
        row->addWidget(m_categoriesBox, 0, Qt::AlignTop);
        row->addWidget(line(Qt::Vertical, this));
        auto* third = new QWidget(this);
        third->setObjectName(QStringLiteral("settingsColumn"));
        auto* stack = new QVBoxLayout(third);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        m_surfacesBox->setParent(third);
        m_listeningBox->setParent(third);
        stack->addWidget(m_surfacesBox);
        stack->addWidget(line(Qt::Horizontal, third));
        stack->addWidget(m_listeningBox);
        stack->addStretch(1);
        row->addWidget(third, 1);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_themeBox->setMinimumWidth(0);
        m_themeBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_categoriesBox->setMinimumWidth(0);
        m_categoriesBox->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(m_themeBox);
        column->addWidget(line(Qt::Horizontal, this));
        column->addWidget(m_categoriesBox);
        column->addWidget(line(Qt::Horizontal, this));
        column->addWidget(m_surfacesBox);
        column->addWidget(line(Qt::Horizontal, this));
        column->addWidget(m_listeningBox);
    }
    for (QWidget* box : {m_themeBox, m_categoriesBox, m_surfacesBox, m_listeningBox})
        box->show();
    // Tab follows the order the boxes were given their parents in, which is
    // the reading order of either arrangement.
}

} // namespace vorn
