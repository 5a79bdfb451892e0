#pragma once

// The settings sheet's body: the theme with a place for the sound output
// under it, the categories, the control surfaces and, below them, a place
// for the listening page. From a window 1024 px wide the sections stand in
// three columns (300 px, 320 px and the rest), narrower one below the other
// (theme, sound output, categories, surfaces, listening page), with lines
// between; laid out again whenever the window crosses 1024 px.
//
// Threading: GUI thread.

#include <QPointer>
#include <QWidget>

class QFrame;
class QGridLayout;

namespace vorn {

class ControlSurfacesSettings;
class CurrentLibrary;
class Preferences;
class ThemeSection;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFromPx = 1024;

    // window: the main window, whose width decides the columns.
    SettingsPage(CurrentLibrary& current, Preferences& prefs, QWidget* window, QWidget* parent = nullptr);

    ThemeSection* theme() const { return m_theme; }
    QWidget* categories() const { return m_categories; }
    ControlSurfacesSettings* surfaces() const { return m_surfaces; }
    // Where the listening page's section goes.
    QWidget* listeningPlace() const { return m_listening; }
    // Where the sound output's section goes (under the theme).
    QWidget* soundPlace() const { return m_sound; }
    bool wide() const { return m_wide; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange(bool wide);

    QPointer<QWidget> m_window;
    ThemeSection* m_theme = nullptr;
    QWidget* m_categories = nullptr;
    ControlSurfacesSettings* m_surfaces = nullptr;
    QWidget* m_listening = nullptr;
    QWidget* m_sound = nullptr;
    QWidget* m_soundBox = nullptr;
    QFrame* m_soundLine = nullptr;
    QWidget* m_themeBox = nullptr;
    QWidget* m_categoriesBox = nullptr;
    QWidget* m_surfacesBox = nullptr;
    QWidget* m_listeningBox = nullptr;
    QFrame* m_lines[3] = {};
    QGridLayout* m_grid = nullptr;
    bool m_wide = false;
    bool m_arranged = false;
};

} // namespace vorn
