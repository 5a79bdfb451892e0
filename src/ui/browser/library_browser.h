#pragma once

// The library browser in the library column: a search field and the sort
// choice, the Category button, the store's busy line, and the body, one of
// the first-run text, the no-match text or the list of rows.
//
// The list is a QListView over RowModel; one set of real buttons follows
// the row under the pointer, or the current row while the keyboard is used
// (or one of them has the focus), so Tab reaches them and a screen reader
// hears their names. Rows are built again only when the tracks, the roots,
// the chosen category's tracks or the browser's own state (search, sort,
// folds) change; a rebuild keeps the current row by its key and the scroll
// position, except that a new search or category scrolls to the top.
//
// Threading: GUI thread.

#include "browser/library_rows.h"
#include "browser/row_model.h"
#include "desk/document_edits.h"
#include "control/desk_commands.h"
#include "playback/player_state.h"
#include "util/observable.h"
#include "util/subscription.h"
#include "widgets/popup_menu.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vorn {

class ConfirmButton;
class ElidedLabel;
class LibraryStore;
class Preferences;
class PreviewButton;
class CategoryButton;

// The list: keys on the current row, right-clicks and drags of tracks.
class BrowserList : public QListView {
    Q_OBJECT
public:
    explicit BrowserList(QWidget* parent = nullptr);

Q_SIGNALS:
    void activateRow(int row);         // Enter
    void foldRow(int row, bool fold);  // Left, Right
    void menuAt(int row, QPoint at);   // right-click, Menu, Shift+F10 (at: in the list's coordinates)
    void copyRow(int row);             // Ctrl+C
    void dragRow(int row);
    void keyboardUsed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPoint m_pressAt;
    int m_pressRow = -1;
};

// The player's preview channel as a track row sees it (a fading preview has ended).
PreviewState previewStateOf(const PlayerState& state);

class LibraryBrowser : public QWidget {
    Q_OBJECT
public:
    LibraryBrowser(LibraryStore& store, Observable<PlayerState>& sound, control::DeskCommands& commands,
                   DocumentEdits& actions, Preferences& prefs,
                   QWidget* parent = nullptr);
    ~LibraryBrowser() override;

    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortChoice() const { return m_sort; }
    QPushButton* categoryButton() const;
    BrowserList* list() const { return m_list; }
    const RowModel& model() const { return *m_model; }
    PopupMenu* openMenu() const { return m_menu; }
    QString chosenCategory() const { return m_category; }
    void chooseCategory(const QString& id);
    SortOrder sort() const { return m_sortOrder; }
    const QSet<QString>& folded() const { return m_folded; }
    // Which body shows: "empty", "nothing", "list".
    QString bodyShown() const;
    QString bodyText() const;
    // How many times the rows were built (to tell a rebuild from a repaint).
    int builds() const { return m_builds; }
    CoverCache& covers() { return m_covers; }
    // The browser's last stop in the keyboard order.
    QWidget* lastControl() const;

    // The row's buttons, where they stand now (tests, keyboard walks).
    QWidget* control(const char* objectName) const;
    void openTrackMenu(int row, QPoint at);
    void openFolderMenu(int row, QPoint at);
    void openCategoryMenu();
    // What the player's preview channel shows (it is called on every change of it).
    void showPreview(const PreviewState& state);

Q_SIGNALS:
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onStore();
    void onTarget();
    void rebuild(bool toTop);
    void refreshDots();
    void refreshBusy();
    void refreshCategoryButton();
    void placeControls();
    int controlsRow() const;
    bool controlsHaveFocus() const;
    void toggleFold(const QString& key);
    void setFold(const QString& key, bool fold);
    void activate(int row);
    void previewTrack(const Ptr<Track>& track);
    void copyTrack(int row);
    void dragTrack(int row);
    void menuClosed();
    QPoint windowPoint(QPoint inList) const;
    void restyle();

    LibraryStore& m_store;
    control::DeskCommands& m_commands;
    DocumentEdits& m_actions;
    Preferences& m_prefs;

    Doc m_lib;
    Ptr<TrackTable> m_tracks;
    List<Root> m_roots;
    List<Category> m_categories;
    Ptr<Category> m_chosen;
    QSet<QString> m_categoryTracks;
    QString m_category;
    QString m_lastSearch;
    SortOrder m_sortOrder = SortOrder::Title;
    QSet<QString> m_folded;
    std::optional<AddTarget> m_target;
    bool m_busy = false;
    int m_builds = 0;

    RowSource m_source;
    Ptr<TrackTable> m_rowsFrom; // the tracks the list's rows were last made of
    RowModel* m_model = nullptr;
    RowLook m_look;
    CoverCache m_covers;
    QString m_controlsKey;

    QLineEdit* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    CategoryButton* m_categoryButton = nullptr;
    ElidedLabel* m_busyLine = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyAdd = nullptr;
    QLabel* m_nothingText = nullptr;
    QWidget* m_listPage = nullptr; // the list, and the row buttons over it
    bool m_forwardingWheel = false;
    BrowserList* m_list = nullptr;

    PreviewButton* m_preview = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_addTo = nullptr;
    QPushButton* m_addPad = nullptr;
    QPushButton* m_fold = nullptr;
    QPushButton* m_rescan = nullptr;
    ConfirmButton* m_remove = nullptr;
    QString m_removeFor;
    bool m_placing = false;
    QPushButton* m_addRow = nullptr;

    QPointer<PopupMenu> m_menu;
    Subscription m_storeSub;
    Subscription m_previewSub;
};

} // namespace vorn
