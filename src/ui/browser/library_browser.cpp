/*
 * Shows tracks and folders as a searchable, sorted list, with one set of buttons that is moved to
 * the row in use. onStore compares each new document with the parts it last saw and calls rebuild
 * if the rows can differ; search, sort, category and folding call rebuild as well. rebuild ends in
 * placeControls, which picks the row and places the buttons. m_look is shared with the row
 * delegate, so changes to it need a repaint. User actions leave through m_commands and m_actions,
 * and their results come back through the store, preview and target notifications.
 */
#include "browser/library_browser.h"

#include "browser/browser_widgets.h"
#include "library/library_basics.h"
#include "library/library_store.h"
#include "style/look.h"
#include "style/theme.h"
#include "util/preferences.h"
#include "util/watch.h"
#include "widgets/choice_box.h"
#include "widgets/confirm_button.h"
#include "widgets/drag.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/popup_menu.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vorn {

// --- the list

BrowserList::BrowserList(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("libraryList"));
    setAccessibleName(QStringLiteral("Tracks"));
    // Lets the view measure one row and take that size for the rest, so rows have to share one
    // height.
    setUniformItemSizes(true);
    // The list works with a current row and no selection, which is why the current index is set
    // with NoUpdate further down.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves with no button held would not arrive, and the browser's event filter
    // finds the hovered row from them.
    setMouseTracking(true);
    // Dragging is started by mouseMoveEvent through dragRow, so the view's own drag is off.
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setProperty(kOwnFocusRingProperty, true);
    viewport()->setAttribute(Qt::WA_Hover);
}

// Turns keys into signals that carry a row number and leaves the rest, such as Up and Down, to
// QListView. keyboardUsed goes out first, so the browser has dropped the hovered row before a key
// acts on the current one.
void BrowserList::keyPressEvent(QKeyEvent* event) {
    Q_EMIT keyboardUsed();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // Keypad Enter arrives with KeypadModifier, so that counts as plain. The test is for equality:
    // Shift with keypad Enter is not plain.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        // The key is accepted even without a current row, so that a copy does not travel on to a
        // parent widget.
        if (row >= 0)
            Q_EMIT copyRow(row);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (row >= 0) {
            const QRect r = visualRect(currentIndex());
            // The menu opens 40 pixels in from the row's left edge, at its bottom. The point is
            // mapped to the list's coordinates because the receiver maps from there to the window.
            Q_EMIT menuAt(row, viewport()->mapTo(this, QPoint(r.left() + 40, r.bottom())));
        }
        event->accept();
        return;
    }
    if (plain && row >= 0) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT activateRow(row);
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            Q_EMIT foldRow(row, event->key() == Qt::Key_Left);
            event->accept();
            return;
        default:
            break;
        }
    }
    // Reached with a modifier held or no current row. The arrows stop here, so QListView does not
    // act on them.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void BrowserList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    event->accept();
    if (!index.isValid())
        return;
    // With the mouse, the row under the pointer becomes current first, so the menu and the marked
    // row agree. A request from the keyboard uses the row that is current already.
    if (event->reason() == QContextMenuEvent::Mouse) {
        setCurrentIndex(index);
        Q_EMIT menuAt(index.row(), event->pos());
    } else if (currentIndex().isValid()) {
        const QRect r = visualRect(currentIndex());
        Q_EMIT menuAt(currentIndex().row(), viewport()->mapTo(this, QPoint(r.left() + 40, r.bottom())));
    }
}

void BrowserList::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position().toPoint();
        // A press beside the rows gives an invalid index, whose row is -1, and so starts no drag.
        m_pressRow = indexAt(m_pressAt).row();
    }
}

void BrowserList::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Forgotten before the signal, so one press starts at most one drag. The distance is the
        // sum of both axes: with a threshold of 10, a move by 6 and 4 is enough.
        const int row = m_pressRow;
        m_pressRow = -1;
        Q_EMIT dragRow(row);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BrowserList::mouseReleaseEvent(QMouseEvent* event) {
    m_pressRow = -1;
    QListView::mouseReleaseEvent(event);
}

void BrowserList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Entering an untouched list makes the first row current, so that Return, the arrows and the
    // menu key have a row to act on.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void BrowserList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

// --- the browser

LibraryBrowser::LibraryBrowser(LibraryStore& store, Observable<PlayerState>& sound, control::DeskCommands& commands,
                               DocumentEdits& actions, Preferences& prefs,
                               QWidget* parent)
    : QWidget(parent), m_store(store), m_commands(commands), m_actions(actions), m_prefs(prefs) {
    setObjectName(QStringLiteral("libraryBrowser"));
    // The stored choices are read before the widgets exist, since the sort box takes its first
    // index from here.
    m_sortOrder = sortOrderFrom(m_prefs.get(QString::fromLatin1(kPrefLibrarySort)));
    m_folded = foldedFoldersFrom(m_prefs.get(QString::fromLatin1(kPrefFoldersFolded)));
    m_look.formats = &playableFormats();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 0, 10, 0);
    top->setSpacing(7);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Find a track"));
    m_search->setAccessibleName(QStringLiteral("Find a track"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(60);
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    top->addWidget(m_search, 1);
    m_sort = new ChoiceBox(this);
    m_sort->setObjectName(QStringLiteral("librarySort"));
    m_sort->setAccessibleName(QStringLiteral("Sort tracks by"));
    m_sort->setToolTip(QStringLiteral("Sort tracks by"));
    for (SortOrder o : {SortOrder::Title, SortOrder::Artist, SortOrder::File})
        m_sort->addItem(sortOrderLabel(o), sortOrderText(o));
    // The index stands for the enum value, so the items have to be added in the enum's order. It
    // is set before the signal is connected, so opening the browser writes no preference.
    m_sort->setCurrentIndex(int(m_sortOrder));
    top->addWidget(m_sort);
    column->addLayout(top);

    m_categoryButton = new CategoryButton(this);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->setContentsMargins(10, 0, 10, 0);
    categoryRow->addWidget(m_categoryButton, 1);
    column->addLayout(categoryRow);

    m_busyLine = new ElidedLabel(QString(), this);
    m_busyLine->setObjectName(QStringLiteral("libraryBusy"));
    m_busyLine->setFont(deskFont(12));
    m_busyLine->setContentsMargins(12, 0, 12, 0);
    m_busyLine->setAccessibleDescription(QStringLiteral("status"));
    m_busyLine->hide();
    column->addWidget(m_busyLine);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    m_emptyPage = new QWidget(m_body);
    auto* empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(14, 14, 14, 14);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("libraryEmptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setWordWrap(true);
    m_emptyText->setText(QStringLiteral("No tracks yet. Add a folder with music; this computer plays %1.")
                             .arg(formatList(playableFormats())));
    empty->addWidget(m_emptyText);
    m_emptyAdd = new QPushButton(QStringLiteral("Add folder"), m_emptyPage);
    m_emptyAdd->setObjectName(QStringLiteral("libraryTextButton"));
    m_emptyAdd->setAccessibleName(QStringLiteral("Add folder"));
    m_emptyAdd->setCursor(Qt::PointingHandCursor);
    empty->addWidget(m_emptyAdd, 0, Qt::AlignLeft);
    empty->addStretch(1);
    m_body->addWidget(m_emptyPage);

    m_nothingText = new QLabel(m_body);
    m_nothingText->setObjectName(QStringLiteral("libraryNothing"));
    m_nothingText->setTextFormat(Qt::PlainText);
    m_nothingText->setWordWrap(true);
    m_nothingText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_nothingText->setContentsMargins(14, 14, 14, 14);
    m_body->addWidget(m_nothingText);

    // The list and the row buttons over it share a page: a list view's
    // accessible children are its rows alone, so buttons inside its viewport
    // would be out of a screen reader's reach.
    m_listPage = new QWidget(m_body);
    m_listPage->setObjectName(QStringLiteral("libraryRows"));
    auto* pageLayout = new QVBoxLayout(m_listPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new BrowserList(m_listPage);
    pageLayout->addWidget(m_list);
    m_model = new RowModel(m_list);
    m_list->setModel(m_model);
    // The delegate is given the model, m_look and the cover cache here, so a change in m_look
    // shows once the rows are painted again.
    m_list->setItemDelegate(new RowDelegate(*m_model, m_look, m_covers, m_list));
    // eventFilter takes hover, leave and resize from the viewport, and wheel events from the page.
    m_list->viewport()->installEventFilter(this);
    m_listPage->installEventFilter(this);
    m_body->addWidget(m_listPage);
    connect(&m_covers, &CoverCache::arrived, this, [this] {
        m_list->viewport()->update();
        // The preview button is handed its cover image by placeControls, so repainting the list
        // would not bring a new cover to it.
        if (!m_preview->isHidden())
            placeControls();
    });

    // The one set of row buttons, over the list's rows.
    QWidget* vp = m_listPage;
    m_preview = new PreviewButton(vp);
    m_stop = rowTextButton(QStringLiteral("Stop"), QStringLiteral("rowStop"), vp);
    m_addTo = rowTextButton(QString(), QStringLiteral("rowAddTo"), vp);
    m_addPad = rowTextButton(QStringLiteral("+ Pad"), QStringLiteral("rowAddPad"), vp);
    m_addPad->setToolTip(QStringLiteral("Make a soundboard pad"));
    m_fold = new QPushButton(vp);
    m_fold->setObjectName(QStringLiteral("rowFold"));
    m_fold->setCursor(Qt::PointingHandCursor);
    m_rescan = new QPushButton(vp);
    m_rescan->setObjectName(QStringLiteral("rowRescan"));
    m_rescan->setFixedSize(28, 28);
    m_rescan->setIconSize(QSize(16, 16));
    m_rescan->setCursor(Qt::PointingHandCursor);
    m_rescan->setToolTip(QStringLiteral("Rescan (also fills in missing covers)"));
    m_addRow = new QPushButton(vp);
    m_addRow->setObjectName(QStringLiteral("rowAddFolder"));
    m_addRow->setAccessibleName(QStringLiteral("Add folder"));
    m_addRow->setCursor(Qt::PointingHandCursor);
    for (QWidget* w : std::initializer_list<QWidget*>{m_preview, m_stop, m_addTo, m_addPad, m_fold, m_rescan, m_addRow})
        w->hide();

    setTabOrder(m_search, m_sort);
    setTabOrder(m_sort, m_categoryButton);
    setTabOrder(m_categoryButton, m_list);
    setTabOrder(m_list, m_preview);
    setTabOrder(m_preview, m_stop);
    setTabOrder(m_stop, m_addTo);
    setTabOrder(m_addTo, m_addPad);
    setTabOrder(m_addPad, m_fold);
    setTabOrder(m_fold, m_rescan);
    setTabOrder(m_rescan, m_addRow);
    // The chain ends with m_emptyAdd, which lastControl returns. The remove button does not exist
    // yet; placeControls links it in after m_rescan.
    setTabOrder(m_addRow, m_emptyAdd);

    // New search text starts at the top of its results; a change of sort order keeps the scroll
    // position.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(true); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The clamp turns the -1 of a box with no choice into the first order.
        m_sortOrder = SortOrder(std::clamp(i, 0, 2));
        m_prefs.set(QString::fromLatin1(kPrefLibrarySort), sortOrderText(m_sortOrder));
        rebuild(false);
    });
    connect(m_categoryButton, &QPushButton::clicked, this, &LibraryBrowser::openCategoryMenu);
    connect(m_emptyAdd, &QPushButton::clicked, &m_actions, &DocumentEdits::addFolder);
    connect(m_addRow, &QPushButton::clicked, &m_actions, &DocumentEdits::addFolder);
    // The buttons move between rows, so each handler asks for the row at the time of the click and
    // bears no row of its own.
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (const auto* r = m_model->row(controlsRow()); r && r->track)
            previewTrack(r->track);
    });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_commands.stopPreview(); });
    connect(m_addTo, &QPushButton::clicked, this, [this] {
        if (const auto* r = m_model->row(controlsRow()); r && r->track)
            m_actions.addToTarget(r->track->id);
    });
    connect(m_addPad, &QPushButton::clicked, this, [this] {
        if (const auto* r = m_model->row(controlsRow()); r && r->track)
            m_actions.makePad(r->track->id);
    });
    connect(m_fold, &QPushButton::clicked, this, [this] {
        if (const auto* r = m_model->row(controlsRow()))
            toggleFold(r->key);
    });
    connect(m_rescan, &QPushButton::clicked, this, [this] {
        if (const auto* r = m_model->row(controlsRow()); r && r->root)
            m_actions.rescan(r->root->id);
    });

    connect(m_list, &BrowserList::activateRow, this, &LibraryBrowser::activate);
    connect(m_list, &BrowserList::foldRow, this, [this](int row, bool fold) {
        // Tracks and the add row have nothing to fold, so Left and Right do nothing on them.
        if (const auto* r = m_model->row(row); r && r->kind != BrowserRow::Kind::Track && r->kind != BrowserRow::Kind::Add)
            setFold(r->key, fold);
    });
    connect(m_list, &BrowserList::menuAt, this, [this](int row, QPoint at) {
        const auto* r = m_model->row(row);
        if (!r)
            return;
        if (r->kind == BrowserRow::Kind::Track)
            openTrackMenu(row, windowPoint(at));
        else if (r->kind == BrowserRow::Kind::Folder)
            openFolderMenu(row, windowPoint(at));
    });
    connect(m_list, &BrowserList::copyRow, this, &LibraryBrowser::copyTrack);
    connect(m_list, &BrowserList::dragRow, this, &LibraryBrowser::dragTrack);
    // Only subfolders are toggled here. A top folder has m_fold lying over its name, and that
    // button does the toggling.
    connect(m_list, &BrowserList::clicked, this, [this](const QModelIndex& index) {
        if (const auto* r = m_model->row(index.row()); r && r->kind == BrowserRow::Kind::SubFolder)
            toggleFold(r->key);
    });
    connect(m_list, &BrowserList::keyboardUsed, this, [this] {
        // Without this the buttons would stay at the row under a resting mouse while the arrow
        // keys move the current row.
        m_look.hoverRow = -1;
        placeControls();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        m_look.currentRow = now.isValid() ? now.row() : -1;
        placeControls();
        m_list->viewport()->update();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolling moves the rows under a still pointer and sends no mouse move, so the hovered
        // row is looked up from the cursor position.
        if (m_list->viewport()->underMouse())
            m_look.hoverRow = m_list->indexAt(m_list->viewport()->mapFromGlobal(QCursor::pos())).row();
        placeControls();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool listFocus = now == m_list;
        if (listFocus != m_look.hasFocus) {
            m_look.hasFocus = listFocus;
            m_list->viewport()->update();
        }
        // A button of the row took the focus: the list follows it to that row.
        if (now && now != m_list && m_list->viewport()->isAncestorOf(now)) {
            const int row = m_model->indexOfKey(m_controlsKey);
            if (row >= 0 && m_list->currentIndex().row() != row)
                m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
        } else if (!now || !m_list->viewport()->isAncestorOf(now)) {
            // controlsRow depends on where the focus is, so the buttons are placed anew after it
            // moves.
            placeControls();
        }
    });

    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &LibraryBrowser::restyle);

    // The subscriptions come after the widgets and restyle, since their handlers touch nearly
    // everything built above.
    m_storeSub = m_store.subscribe([this](const StoreState&) { onStore(); });
    m_previewSub = watch(sound, previewStateOf, [this](const PreviewState& p) { showPreview(p); });
    connect(&m_actions, &DocumentEdits::selectionChanged, this, &LibraryBrowser::onTarget);
    connect(&m_actions, &DocumentEdits::targetChanged, this, &LibraryBrowser::onTarget);
}

LibraryBrowser::~LibraryBrowser() {
    // The notifications end first, so none of them reaches a browser that is being taken apart.
    m_storeSub.reset();
    m_previewSub.reset();
    if (m_menu)
        delete m_menu;
}

QPushButton* LibraryBrowser::categoryButton() const { return m_categoryButton; }

QWidget* LibraryBrowser::lastControl() const { return m_emptyAdd; }

QString LibraryBrowser::bodyShown() const {
    if (m_body->currentWidget() == m_emptyPage)
        return QStringLiteral("empty");
    if (m_body->currentWidget() == m_nothingText)
        return QStringLiteral("nothing");
    return QStringLiteral("list");
}

QString LibraryBrowser::bodyText() const {
    if (m_body->currentWidget() == m_emptyPage)
        return m_emptyText->text();
    if (m_body->currentWidget() == m_nothingText)
        return m_nothingText->text();
    return {};
}

// Finds a row button by its object name. The remove button stands apart from the loop because it
// is null until a folder row first holds the buttons; until then "rowRemove" gives null.
QWidget* LibraryBrowser::control(const char* objectName) const {
    for (QWidget* w : {static_cast<QWidget*>(m_preview), static_cast<QWidget*>(m_stop),
                       static_cast<QWidget*>(m_addTo), static_cast<QWidget*>(m_addPad),
                       static_cast<QWidget*>(m_fold), static_cast<QWidget*>(m_rescan),
                       static_cast<QWidget*>(m_addRow)})
        if (w->objectName() == QLatin1String(objectName))
            return w;
    if (QLatin1String(objectName) == QLatin1String("rowRemove"))
        return m_remove;
    return nullptr;
}

// Takes in a new store state. Each part of the document is compared with the one last seen, so a
// change that touches neither rows nor categories costs no rebuild.
void LibraryBrowser::onStore() {
    const StoreState& s = m_store.state();
    // Both tests are needed: going from no busy state to one with an empty text leaves the text
    // equal, and only the flag differs.
    if (s.busy.value_or(QString()) != m_busyLine->fullText() || s.busy.has_value() != m_busy) {
        m_busyLine->setFullText(s.busy.value_or(QString()));
        m_busyLine->setVisible(s.busy.has_value());
        if (m_busy != s.busy.has_value()) {
            m_busy = s.busy.has_value();
            refreshBusy();
        }
    }
    const Doc doc = s.lib;
    // A missing library leaves the last one on show.
    if (!doc || doc == m_lib)
        return;
    m_lib = doc;
    bool rows = false;
    if (doc->tracks != m_tracks || doc->roots != m_roots) {
        m_tracks = doc->tracks;
        m_roots = doc->roots;
        rows = true;
    }
    if (doc->categories != m_categories) {
        m_categories = doc->categories;
        refreshDots();
        // Looked up by id again, because the new document can hold a new record for the same
        // category.
        const auto chosen = m_category.isEmpty() ? nullptr : findById(m_categories, m_category);
        if (!m_category.isEmpty() && !chosen) {
            // The chosen category was deleted: all tracks again.
            m_category.clear();
            m_chosen.reset();
            m_categoryTracks.clear();
            rows = true;
        } else if (chosen && (!m_chosen || chosen->trackIds != m_chosen->trackIds)) {
            // Only a change of the category's tracks alters the rows. A new name or colour reaches
            // the button through refreshCategoryButton, without a rebuild.
            m_categoryTracks = QSet<QString>(chosen->trackIds.begin(), chosen->trackIds.end());
            rows = true;
        }
        m_chosen = chosen;
        refreshCategoryButton();
    }
    // rebuild ends with placeControls itself, so one of the two is enough.
    if (rows)
        rebuild(false);
    else
        placeControls(); // the question and the target's name may read differently now
    onTarget();
}

// Called from both signals and after each new document; an unchanged target ends it early. When
// the target is gone, placeControls hides the "+ target" button.
void LibraryBrowser::onTarget() {
    const auto target = m_actions.addTarget();
    if (target == m_target)
        return;
    m_target = target;
    if (m_target) {
        setPlainTip(m_addTo, QStringLiteral("Add to ") + shownText(m_target->name));
    }
    placeControls();
}

// Picks the preview channel out of the player's state. A channel that is fading out is passed
// over, so a stopped preview counts as ended while it can still be heard. With no match the track
// id stays empty.
PreviewState previewStateOf(const PlayerState& state) {
    PreviewState p;
    for (const auto& row : *state.channels)
        if (row->key == ChannelKey::preview() && !row->fading) {
            p.trackId = row->trackId;
            p.paused = row->paused;
        }
    return p;
}

// Going from track a to b touches both rows, pausing a touches only a, and stopping a leaves an
// empty id that is dropped from the list. m_look is set first because the repaint reads it.
void LibraryBrowser::showPreview(const PreviewState& state) {
    const QString before = m_look.preview.trackId;
    m_look.preview = state;
    // Only the rows of the track that stopped and the one that started.
    QStringList touched{state.trackId};
    if (before != state.trackId)
        touched << before;
    touched.removeAll(QString());
    m_model->touchTracks(touched);
    placeControls();
}

// Turns the categories' track lists round into a list of colours for each track id, in category
// order: a track in two categories gets two dots. A colour that does not parse becomes muted ink.
void LibraryBrowser::refreshDots() {
    m_look.dots.clear();
    for (const auto& c : *m_categories) {
        const QColor color(c->color);
        for (const QString& id : c->trackIds)
            m_look.dots[id].push_back(color.isValid() ? color : tokenColor(Token::InkMuted));
    }
    m_list->viewport()->update();
}

void LibraryBrowser::refreshBusy() {
    m_look.busy = m_busy;
    m_emptyAdd->setEnabled(!m_busy);
    m_addRow->setEnabled(!m_busy);
    m_rescan->setEnabled(!m_busy);
    // A folder removed during its own import would come back when the import
    // ends, so its removal waits for the import like its rescan does.
    if (m_remove) {
        // An open question is closed before its button is disabled, so it does not stay on the row
        // with no way to answer it.
        if (m_busy)
            m_remove->closeGroup(false);
        m_remove->setEnabled(!m_busy);
    }
    m_list->viewport()->update();
}

// The count is taken from m_lib, so onStore sets m_lib before it calls this.
void LibraryBrowser::refreshCategoryButton() {
    if (m_chosen)
        m_categoryButton->showCategory(m_chosen->name, QColor(m_chosen->color),
                                       m_lib ? categoryTrackCount(*m_lib, *m_chosen) : 0);
    else
        m_categoryButton->showAll();
}

// An id that is empty or unknown means all tracks. The id, the record and the set of track ids
// change together here, since rebuild and onStore read them as one state.
void LibraryBrowser::chooseCategory(const QString& id) {
    const auto chosen = id.isEmpty() || !m_lib ? nullptr : findById(m_lib->categories, id);
    m_category = chosen ? id : QString();
    m_chosen = chosen;
    m_categoryTracks = chosen ? QSet<QString>(chosen->trackIds.begin(), chosen->trackIds.end()) : QSet<QString>();
    refreshCategoryButton();
    rebuild(true);
}

// Makes the rows anew from the library, the search, the category, the folds and the sort order,
// then picks the page and restores the current row. toTop decides between the top of the list and
// the old scroll position.
void LibraryBrowser::rebuild(bool toTop) {
    if (!m_lib)
        return;
    ++m_builds;
    const QModelIndex current = m_list->currentIndex();
    // Row numbers do not survive a rebuild, so the current row is remembered by its key.
    const QString keep = current.isValid() ? m_model->data(current, RowModel::KeyRole).toString() : QString();
    const int scroll = m_list->verticalScrollBar()->value();
    RowQuery query;
    query.search = m_search->text();
    // Null means no category filter, whereas an empty set is a filter that lets nothing through.
    // The query points at the member, which is not changed while the rows are built.
    query.category = m_chosen ? &m_categoryTracks : nullptr;
    query.folded = m_folded;
    query.sort = m_sortOrder;
    // A search of spaces alone does not count as filtering.
    const bool filtering = !query.search.trimmed().isEmpty() || m_chosen;
    // Compared before m_rowsFrom is overwritten: it tells the model whether these rows come from
    // the same track list as the last ones.
    const bool sameRecords = m_lib->tracks == m_rowsFrom;
    m_rowsFrom = m_lib->tracks;
    m_model->setRows(m_source.build(m_lib->roots, m_lib->tracks, query), filtering, sameRecords);
    // Laid out now, so the scroll range is the new list's before the position is put back.
    m_list->doItemsLayout();

    // Tested before the filter, so a search in an empty library still offers to add a folder. A
    // library with a folder but no tracks shows the list.
    if (m_lib->tracks->size() == 0 && sizeOf(m_lib->roots) == 0) {
        m_body->setCurrentWidget(m_emptyPage);
    } else if (filtering && m_model->rowCount() == 0) {
        // With both a search and a category active, the text about the search is the one shown.
        m_nothingText->setText(!query.search.trimmed().isEmpty()
                                   ? QStringLiteral("Nothing matches. Titles, artists and file names are searched.")
                                   : QStringLiteral("Nothing in this category yet. Right-click a track to put it here."));
        m_body->setCurrentWidget(m_nothingText);
    } else {
        m_body->setCurrentWidget(m_listPage);
    }
    const int row = m_model->indexOfKey(keep);
    if (row >= 0)
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    // Read back from the list and not from the key, which may have vanished with its row.
    m_look.currentRow = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    // Comes after the current row is set, since making a row current can scroll the list to it.
    m_list->verticalScrollBar()->setValue(toTop ? 0 : scroll);
    // The number belonged to the old rows; the next mouse move finds the row again.
    m_look.hoverRow = -1;
    placeControls();
}

// The row buttons are siblings of the list on the same page, so the focus counts when it is inside
// the page but neither on the list nor within it.
bool LibraryBrowser::controlsHaveFocus() const {
    QWidget* f = QApplication::focusWidget();
    return f && f != m_list && m_listPage->isAncestorOf(f) && !m_list->isAncestorOf(f);
}

// Picks the row that gets the buttons: the one whose button has the focus or is asking, else the
// hovered one, else the current one. With row 2 current, row 5 hovered and the focus on a button
// of row 7, the answer is 7. If that row's key is gone, the search goes on to the other two.
int LibraryBrowser::controlsRow() const {
    if (controlsHaveFocus() || (m_remove && m_remove->isAsking())) {
        const int row = m_model->indexOfKey(m_controlsKey);
        if (row >= 0)
            return row;
    }
    // The hovered number can be left from a longer list, so it is checked against the present row
    // count.
    if (m_look.hoverRow >= 0 && m_look.hoverRow < m_model->rowCount())
        return m_look.hoverRow;
    return m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
}

// Moves the shared buttons to the row controlsRow names, shows those that suit its kind, and notes
// in m_look the row and the width they take at its right end. It works everything out from the
// present state, so it can be called after a change of hover, focus, preview, target or size
// without knowing what changed.
void LibraryBrowser::placeControls() {
    const int rowIndex = m_body->currentWidget() == m_listPage ? controlsRow() : -1;
    const BrowserRow* row = m_model->row(rowIndex);
    const QString previousKey = m_controlsKey;
    const int previousRow = m_look.controlsRow;
    // Kept as a key, so that controlsRow can find the same row after a rebuild has renumbered the
    // rows.
    m_controlsKey = row ? rowKey(*row) : QString();
    m_look.controlsRow = rowIndex;
    m_look.controlsReserve = 0;
    const bool keepFocus = controlsHaveFocus();
    QWidget* focused = QApplication::focusWidget();
    const auto show = [&](QWidget* w, bool on) {
        // Hiding a focused widget would make Qt pass the focus on to some other widget. Giving it
        // to the list first keeps the keyboard user among the rows.
        if (!on && w->isVisible() && w == focused)
            m_list->setFocus(Qt::OtherFocusReason);
        w->setVisible(on);
    };
    const auto kind = row ? row->kind : BrowserRow::Kind::Add;
    const bool track = row && kind == BrowserRow::Kind::Track;
    const bool folder = row && kind == BrowserRow::Kind::Folder;
    // The remove button asks a question of its own root: a new one for another root.
    if (folder && (!m_remove || m_removeFor != row->root->id || !m_remove->isAsking())) {
        // Skipped while the button is asking about this very root, so a question being read is not
        // pulled away by a change in the library.
        const QString question = m_lib ? removeFolderQuestion(*m_lib, row->root->id) : QString();
        // The question goes in through the constructor, so a changed text needs a new button. The
        // text in use is kept as a property for this comparison.
        if (!m_remove || m_removeFor != row->root->id || m_remove->property("question").toString() != question) {
            // Deleting the old button would lose the focus, so it is noted here and given to the
            // new button at the end.
            const bool hadFocus = m_remove && m_remove->isAncestorOf(focused);
            delete m_remove;
            m_remove = new ConfirmButton(QStringLiteral("Remove ") + shownText(row->root->path), question, m_listPage,
                                         QStringLiteral("Remove"));
            m_remove->setObjectName(QStringLiteral("rowRemove"));
            m_remove->setProperty("question", question);
            m_remove->setAutoFillBackground(true);
            m_removeFor = row->root->id;
            // Copied, because the handler outlives the row this pointer leads to.
            const QString rootId = row->root->id;
            connect(m_remove, &ConfirmButton::confirmed, this, [this, rootId] {
                // Tested when the answer comes, since an import can begin after the button was
                // made.
                if (!m_busy)
                    m_actions.removeRoot(rootId);
            });
            // The question takes the row's width while it asks, and gives it back after.
            m_remove->installEventFilter(this);
            // Puts the new button into the Tab chain between rescan and the add row, where the
            // constructor had no button to link.
            setTabOrder(m_rescan, m_remove->button());
            setTabOrder(m_remove->button(), m_addRow);
            // refreshBusy reaches only a button that exists at the time, so a new one takes over
            // the busy state here.
            m_remove->setEnabled(!m_busy);
            if (hadFocus)
                m_remove->button()->setFocus(Qt::OtherFocusReason);
        }
    }
    // The row where the page shows it.
    const QRect r = row ? m_list->visualRect(m_model->index(rowIndex)).translated(m_list->viewport()->mapTo(m_listPage, QPoint()))
                        : QRect();
    // Track row: preview over the tile; Stop, or "+ target" and "+ Pad", at the right end.
    show(m_preview, track);
    const bool previewing = track && row->track->id == m_look.preview.trackId;
    show(m_stop, previewing);
    show(m_addTo, track && !previewing && m_target.has_value());
    show(m_addPad, track && !previewing);
    if (track) {
        const Track& t = *row->track;
        const bool playable = isPlayable(t, playableFormats());
        m_preview->setGeometry(RowDelegate::tileRect(r, row->depth));
        m_preview->showTrack(t, previewing ? (m_look.preview.paused ? PreviewButton::Look::Paused
                                                                    : PreviewButton::Look::Playing)
                                           : PreviewButton::Look::Idle,
                             playable, m_covers.tile(t, devicePixelRatioF()));
        // The title comes first: "+ " and the target's name take at most a
        // third of the row, the name cut at its end.
        if (m_target) {
            const QFontMetrics fm(m_addTo->font());
            // With just "+ " as its text, the size hint less the text's width gives the padding
            // the style adds. In a row 300 wide the limit is 100; if the padding is 16 and "+ "
            // takes 12, the name gets 72. In a row 90 wide the limit is 40, and 12 remain.
            m_addTo->setText(QStringLiteral("+ "));
            const int padding = m_addTo->sizeHint().width() - fm.horizontalAdvance(m_addTo->text());
            const int room = std::max(40, r.width() / 3) - padding - fm.horizontalAdvance(QStringLiteral("+ "));
            m_addTo->setText(QStringLiteral("+ ") + elidedLine(fm, m_target->name, std::max(0, room)));
        }
        int x = r.right() - 8;
        // Laid out from right to left, passing over hidden buttons. With r.right() at 299, x
        // starts at 291; a Pad button of 50 stands at 241 and a target button of 80 at 157, which
        // leaves x at 153. The reserve below is then 138, that is 50 + 4 + 80 + 4.
        for (QPushButton* b : {m_addPad, m_addTo, m_stop}) {
            if (b->isHidden())
                continue;
            const int w = std::min(b->sizeHint().width(), std::max(40, r.width() / 3));
            x -= w;
            b->setGeometry(x, r.top() + 10, w, 28);
            x -= 4;
        }
        m_look.controlsReserve = r.right() - 8 - x;
        const QString title = shownText(t.title);
        m_stop->setAccessibleName(QStringLiteral("Stop preview of ") + title);
        m_addTo->setAccessibleName(QStringLiteral("Add %1 to %2").arg(title, m_target ? m_target->kind : QString()));
        m_addPad->setAccessibleName(QStringLiteral("Make a pad from ") + title);
    }
    // Folder row: the fold button over chevron and name, then rescan and remove.
    show(m_rescan, folder);
    if (m_remove)
        show(m_remove, folder);
    show(m_fold, folder);
    if (folder) {
        const QString name = folderName(row->root->path);
        const int right = r.right() - 8;
        // On a folder row m_remove exists by now: the block above makes it when it is null.
        if (m_remove->isAsking()) {
            // While asking, the button spreads over the row with 8 pixels free on each side, and
            // grows below it if the question wraps to more than a row's height.
            const int h = std::max(kRowHeight, m_remove->heightForWidth(r.width() - 16));
            m_remove->setGeometry(r.left() + 8, r.top(), r.width() - 16, std::max(h, m_remove->sizeHint().height()));
            // The wide question covers the fold and rescan buttons, so it has to lie above them.
            m_remove->raise();
        } else {
            m_remove->setGeometry(right - 28, r.top() + 10, 28, 28);
        }
        m_rescan->setGeometry(right - 28 - 4 - 28, r.top() + 10, 28, 28);
        // Remove and rescan are 28 wide each with 4 after each of them, 64 in all.
        m_look.controlsReserve = 28 + 4 + 28 + 4;
        const int countW = QFontMetrics(deskFont(12)).horizontalAdvance(rowCountText(*row, m_model->filtering()));
        // The fold button takes what the count and the two buttons leave. A row of 300 with a
        // count of 60 gives 300 - 4 - 12 - 64 - 60 - 8 = 152; it does not go below 40.
        m_fold->setGeometry(r.left() + 4, r.top() + 8, std::max(40, r.width() - 4 - 12 - m_look.controlsReserve - countW - 8), 32);
        // setFold does nothing while a filter is active, and the button shows that.
        m_fold->setEnabled(!m_model->filtering());
        m_fold->setAccessibleName((row->closed ? QStringLiteral("Show ") : QStringLiteral("Hide ")) + name);
        setPlainTip(m_fold, row->root->path);
        m_rescan->setAccessibleName(QStringLiteral("Rescan ") + shownText(row->root->path));
    }
    // The row has to be tested too, because kind also reads Add when there is no row.
    show(m_addRow, row && kind == BrowserRow::Kind::Add);
    if (!m_addRow->isHidden())
        m_addRow->setGeometry(r.adjusted(4, 6, -4, -6));
    (void)keepFocus;
    // The row left behind is repainted only when the buttons moved. The row that has them is
    // repainted each time, as its reserve or preview state may have changed in place.
    if (previousRow != rowIndex || previousKey != m_controlsKey) {
        if (previousRow >= 0)
            m_list->update(m_model->index(previousRow));
    }
    if (rowIndex >= 0)
        m_list->update(m_model->index(rowIndex));
}

void LibraryBrowser::toggleFold(const QString& key) { setFold(key, !m_folded.contains(key)); }

// Ends early when the key is already in the wanted state, so Left on a closed folder neither
// writes the preference nor rebuilds. The rebuild comes last because it reads m_folded.
void LibraryBrowser::setFold(const QString& key, bool fold) {
    if (m_model->filtering() || m_folded.contains(key) == fold)
        return;
    if (fold)
        m_folded.insert(key);
    else
        m_folded.remove(key);
    m_prefs.set(QString::fromLatin1(kPrefFoldersFolded), foldedFoldersText(m_folded));
    rebuild(false);
}

// What Return does on a row. A track that cannot be played does nothing.
void LibraryBrowser::activate(int index) {
    const BrowserRow* row = m_model->row(index);
    if (!row)
        return;
    switch (row->kind) {
    case BrowserRow::Kind::Track:
        if (isPlayable(*row->track, playableFormats()))
            previewTrack(row->track);
        break;
    case BrowserRow::Kind::Folder:
    case BrowserRow::Kind::SubFolder:
        toggleFold(row->key);
        break;
    case BrowserRow::Kind::Add:
        // Return on the row does not pass through the disabled button, so the busy state is tested
        // here too.
        if (!m_busy)
            m_actions.addFolder();
        break;
    }
}

// Tests for playability itself, since the preview button's handler calls it without asking.
void LibraryBrowser::previewTrack(const Ptr<Track>& track) {
    if (m_lib && track && isPlayable(*track, playableFormats()))
        m_commands.preview(m_lib, track);
}

void LibraryBrowser::copyTrack(int index) {
    if (const auto* row = m_model->row(index); row && row->track)
        copyPayload(DragPayload::track(row->track->id));
}

void LibraryBrowser::dragTrack(int index) {
    const auto* row = m_model->row(index);
    if (!row || !row->track)
        return;
    const QRect r = m_list->visualRect(m_model->index(index));
    // The row buttons are not children of the viewport, so the picture shows the row without them.
    const QPixmap picture = m_list->viewport()->grab(r);
    startDrag(m_list, DragPayload::track(row->track->id), picture);
}

QPoint LibraryBrowser::windowPoint(QPoint inList) const { return m_list->mapTo(window(), inList); }

// Resets the marks of row menus and of the category menu alike, whichever was open. deleteLater
// keeps the menu alive until the event loop runs, so code of its own that is still running can
// finish.
void LibraryBrowser::menuClosed() {
    m_look.menuKey.clear();
    m_list->viewport()->update();
    m_categoryButton->setOpen(false);
    if (m_menu)
        m_menu->deleteLater();
}

bool LibraryBrowser::eventFilter(QObject* watched, QEvent* event) {
    // Placing the button changes its size, which can ask for another layout; the flag keeps that
    // from calling placeControls within itself.
    if (watched == m_remove && event->type() == QEvent::LayoutRequest && !m_placing) {
        m_placing = true;
        placeControls();
        m_placing = false;
    }
    if (watched == m_listPage && event->type() == QEvent::Wheel && !m_forwardingWheel) {
        // A wheel turned over a row's button scrolls the list under it (what
        // the list itself left goes on up as usual).
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* under = m_listPage->childAt(wheel->position().toPoint());
        // A wheel over the list reaches the page only after the list has left it, so sending it
        // back would be wrong. It goes on to the page's parents.
        if (!under || under == m_list || m_list->isAncestorOf(under))
            return QWidget::eventFilter(watched, event);
        // If the list is at its end and leaves the copy unhandled, that copy climbs to this page
        // again. The flag lets it pass instead of being forwarded once more.
        const QScopedValueRollback forwarding(m_forwardingWheel, true);
        QWidget* vp = m_list->viewport();
        QWheelEvent forwarded(vp->mapFrom(m_listPage, wheel->position()), wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        QApplication::sendEvent(vp, &forwarded);
        // The original ends here, as its copy has already been offered to the list and the widgets
        // above it.
        return true;
    }
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const int row = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
            // Moves within one row end here, so the buttons are placed only when the row changes.
            // A pointer beside the rows gives -1.
            if (row != m_look.hoverRow) {
                const int before = m_look.hoverRow;
                m_look.hoverRow = row;
                if (before >= 0)
                    m_list->update(m_model->index(before));
                placeControls();
            }
            break;
        }
        // The buttons lie over the viewport without being its children, so moving onto one sends
        // Leave as well. The cursor position tells the two apart; otherwise a button could vanish
        // as the pointer reaches it.
        case QEvent::Leave:
            if (m_look.hoverRow >= 0 && !m_list->viewport()->rect().contains(
                                            m_list->viewport()->mapFromGlobal(QCursor::pos()))) {
                const int before = m_look.hoverRow;
                m_look.hoverRow = -1;
                m_list->update(m_model->index(before));
                placeControls();
            }
            break;
        case QEvent::Resize:
            // The buttons are aligned to the row's right end, and their widths depend on the row's
            // width.
            placeControls();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs once at construction and again on each theme change, because the colours go into the style
// sheet as fixed values and the rescan icon is drawn in one colour. The list is repainted for the
// rows the delegate draws.
void LibraryBrowser::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(
        QStringLiteral("#libraryList, #libraryList > QWidget { background: %1; }"
                       "#libraryBusy, #libraryEmptyText, #libraryNothing { color: %2; }"
                       "#libraryTextButton { background: %3; color: %4; border: none; border-radius: 6px;"
                       " padding: 5px 12px; }"
                       "#libraryTextButton:hover { background: %5; }"
                       "#libraryTextButton:disabled { color: %6; }"
                       "#rowAddTo, #rowAddPad { background: %3; color: %4; border: none; border-radius: 6px;"
                       " padding: 0 8px; font-size: 12px; }"
                       "#rowAddTo:hover, #rowAddPad:hover { background: %5; }"
                       "#rowStop { background: transparent; color: %7; border: none; border-radius: 6px;"
                       " padding: 0 8px; font-weight: 600; }"
                       "#rowStop:hover { background: %3; }"
                       "#rowFold, #rowAddFolder { background: transparent; border: none; border-radius: 6px; }"
                       "#rowRescan { background: transparent; border: none; border-radius: 6px; }"
                       "#rowRescan:hover { background: %3; }"
                       "#rowRemove { background: %8; }")
            .arg(c(Token::Panel), c(Token::InkMuted), c(Token::Raised), c(Token::Ink), c(Token::High),
                 c(Token::InkFaint), c(Token::LoopTone), c(Token::Surface)));
    m_rescan->setIcon(lineIconImage(LineIcon::Refresh, 16, tokenColor(Token::InkMuted)));
    m_list->viewport()->update();
}

} // namespace vorn
