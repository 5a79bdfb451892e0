#pragma once

// The settings' theme choice: "Theme", a line of explanation, and the four
// themes as a single-choice group, one option a row: the theme's swatch (in
// its own colours, whatever theme is applied), its name above its hint, and
// a check mark on the chosen one. The chosen option starts as the stored
// theme; a click applies the theme and stores it. Arrow keys move the choice.
//
// Threading: GUI thread.

#include "style/theme.h"

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;

namespace vorn {

class Preferences;

// A theme in small, 88 × 49 pixels: its night, panel and surface, two rows
// with a dot in accent and in loop-tone, and bars in its muted and faint inks.
class ThemeSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatch(const Theme& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {88, 49}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme& m_theme;
};

class ThemeOption : public QAbstractButton {
    Q_OBJECT
public:
    ThemeOption(const Theme& theme, QWidget* parent = nullptr);
    const Theme& theme() const { return m_theme; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const Theme& m_theme;
    bool m_hover = false;
};

class ThemeSection : public QWidget {
    Q_OBJECT
public:
    ThemeSection(Preferences& prefs, QWidget* parent = nullptr);
    QString chosen() const;
    ThemeOption* option(const QString& id) const;

private:
    Preferences& m_prefs;
    QButtonGroup* m_group = nullptr;
};

} // namespace vorn
