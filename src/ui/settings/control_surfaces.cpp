/*
 * Shows one card per surface of the open library, with buttons that add surfaces, a text about
 * remotes and a button that captures keys. Data arrives by two subscriptions: library slots reach
 * onSlot, which makes, drops and orders the cards, and hub states reach onHub, which hands on
 * presses and problems. Edits leave through the current slot's change function without touching
 * the cards, which follow the slots onSlot receives. The list of MIDI ports is fetched
 * asynchronously, when the page is shown or its hub changes while visible.
 */
#include "settings/control_surfaces.h"

#include "desk/current_library.h"
#include "library/library_edits.h"
#include "settings/surface_card.h"
#include "shell/key_press.h"
#include "style/look.h"
#include "style/theme.h"
#include "util/texts.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {

namespace {

// One add button is made per entry: kind goes into the new surface, label is both the button's
// text and the surface's first name, and hint is the tooltip and accessible description.
struct Kind {
    const char* kind;
    const char* label;
    LineIcon symbol;
    const char* hint;
};
constexpr Kind kKinds[] = {
    {"hotkeys", "Shortcuts", LineIcon::Keyboard, "Keys that work while any program has the focus."},
    {"midi", "MIDI controller", LineIcon::Faders, "Pads and keys light up while what they play sounds."},
};

constexpr int kCardPx = 330;
constexpr int kCardGap = 12;

// The cards, at least 330 px wide, in as many columns as the width holds.
// Its least width is one card's, so a narrow column never overflows; its
// height follows from the width it is given.
class CardFlow : public QWidget {
public:
    explicit CardFlow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes the whole new list, not a difference. The old cards are still touched here to remove
    // the filter, so a dropped card must outlive this call; onSlot ensures that by using
    // deleteLater and placing the rest in the same pass.
    void setCards(std::vector<QWidget*> cards) {
        for (QWidget* c : m_cards)
            c->removeEventFilter(this);
        m_cards = std::move(cards);
        for (QWidget* c : m_cards) {
            c->installEventFilter(this);
            c->show();
        }
        updateGeometry();
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightAt(width, nullptr); }
    QSize minimumSizeHint() const override { return {kCardPx, heightAt(kCardPx, nullptr)}; }
    // Prefers two columns: 2 * 330 + 12 = 672 px, the narrowest width at which heightAt makes two.
    QSize sizeHint() const override {
        const int w = 2 * kCardPx + kCardGap;
        return {w, heightAt(w, nullptr)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // No QLayout holds the cards, so a card whose contents changed size is noticed by its own
    // LayoutRequest. The flow then announces its new height and places the cards again; the event
    // still goes on to the card.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Takes the larger of the least height and the height wanted at this width, so a card is not
    // squeezed below its minimum.
    static int heightOf(const QWidget* card, int width) {
        return std::max(card->minimumSizeHint().height(),
                        card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height());
    }
    // Measures and places with the same arithmetic, so the height reported to the layout agrees
    // with where the cards land; places may be null when just the height is wanted.
    int heightAt(int width, std::vector<QRect>* places) const {
        // One gap is added to the width because n columns need only n - 1 gaps. At 700 px, 712 /
        // 342 gives 2 columns of (700 - 12) / 2 = 344 px; at 671 px, 683 / 342 gives 1. A width of
        // 200 gives 0, raised to 1 column of 330 px.
        const int columns = std::max(1, (width + kCardGap) / (kCardPx + kCardGap));
        const int cardWidth = std::max(kCardPx, (width - kCardGap * (columns - 1)) / columns);
        int y = 0;
        for (std::size_t start = 0; start < m_cards.size(); start += std::size_t(columns)) {
            int rowHeight = 0;
            // The last row may be short, hence the min. Each card of a row gets the height of its
            // tallest one.
            for (std::size_t i = start; i < std::min(m_cards.size(), start + std::size_t(columns)); ++i)
                rowHeight = std::max(rowHeight, heightOf(m_cards[i], cardWidth));
            if (places)
                for (std::size_t i = start; i < std::min(m_cards.size(), start + std::size_t(columns)); ++i)
                    places->emplace_back(int(i - start) * (cardWidth + kCardGap), y, cardWidth, rowHeight);
            y += rowHeight + kCardGap;
        }
        // Takes off the gap added after the last row; with no cards, y is 0 and the max keeps the
        // result from being -12.
        return std::max(0, y - kCardGap);
    }
    void place() {
        std::vector<QRect> places;
        heightAt(width(), &places);
        for (std::size_t i = 0; i < m_cards.size() && i < places.size(); ++i)
            m_cards[i]->setGeometry(places[i]);
    }
    std::vector<QWidget*> m_cards;
};

// Plain Tab and Shift+Tab move the focus, even out of "Press keys".
bool movesFocus(const QKeyEvent& e) {
    const bool tab = e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab;
    const auto mods = e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return tab && mods == Qt::NoModifier;
}

} // namespace

// ---------------------------------------------------------------------------

KeyCaptureButton::KeyCaptureButton(QWidget* parent) : QPushButton(QStringLiteral("Press keys"), parent) {
    setObjectName(QStringLiteral("surfaceCapture"));
    setAccessibleName(QStringLiteral("Press the keys to bind"));
    setToolTip(QStringLiteral("Focus this and press the keys"));
    setCursor(Qt::PointingHandCursor);
}

// Ends a suspension still in force when the button is destroyed while focused; otherwise the
// callback would never hear the matching false.
KeyCaptureButton::~KeyCaptureButton() { suspend(false); }

// Calls back only on a change, so true and false alternate. Losing the focus and then being
// hidden, for example, reports false once.
void KeyCaptureButton::suspend(bool on) {
    if (on == m_suspended)
        return;
    m_suspended = on;
    if (m_suspend)
        m_suspend(on);
}

// Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
// ordinary press in keyPressEvent; Tab and Shift+Tab are left to the base class.
bool KeyCaptureButton::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The desk's own keys (Ctrl+Z, Ctrl+F, Escape, Enter) give way: they
        // come here as presses to capture.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!movesFocus(*key)) {
            key->accept();
            return true;
        }
    }
    return QPushButton::event(event);
}

void KeyCaptureButton::keyPressEvent(QKeyEvent* event) {
    if (movesFocus(*event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept(); // nothing else happens with a key pressed here
    // A press that yields no accelerator emits nothing, and the button goes on waiting.
    if (const auto accelerator = control::acceleratorOf(keyPressOf(*event)))
        Q_EMIT captured(*accelerator);
}

// The base class would take the release of Space as part of a click; its press was swallowed as
// well.
void KeyCaptureButton::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void KeyCaptureButton::focusInEvent(QFocusEvent* event) {
    suspend(true);
    QPushButton::focusInEvent(event);
}

void KeyCaptureButton::focusOutEvent(QFocusEvent* event) {
    suspend(false);
    QPushButton::focusOutEvent(event);
}

// A second way out of the suspension besides losing the focus; suspend ignores whichever comes
// second.
void KeyCaptureButton::hideEvent(QHideEvent* event) {
    suspend(false);
    QPushButton::hideEvent(event);
}

// ---------------------------------------------------------------------------

ControlSurfacesSettings::ControlSurfacesSettings(CurrentLibrary& current, QWidget* parent)
    : QWidget(parent), m_current(current), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("controlSurfaces"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Control surfaces"), this);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setFont(deskFont(15, 600));
    column->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("Keys, pads and faders that play the desk: a set of keyboard shortcuts, or a "
                                           "MIDI controller by its port. They travel with the library."),
                            this);
    text->setObjectName(QStringLiteral("surfacesText"));
    text->setWordWrap(true);
    column->addWidget(text);
    m_closed = new QLabel(QStringLiteral("The library is not open."), this);
    m_closed->setObjectName(QStringLiteral("surfacesText"));
    column->addWidget(m_closed);

    // Everything that needs a library sits in this one widget, so onSlot can swap it with the
    // m_closed text by two visibility calls.
    m_open = new QWidget(this);
    auto* open = new QVBoxLayout(m_open);
    open->setContentsMargins(0, 0, 0, 0);
    open->setSpacing(10);
    m_flow = new CardFlow(m_open);
    open->addWidget(m_flow);
    auto* adds = new QHBoxLayout;
    adds->setSpacing(8);
    for (const Kind& k : kKinds) {
        auto* b = new QPushButton(QString::fromLatin1(k.label), m_open);
        b->setObjectName(QStringLiteral("surfaceAdd"));
        b->setToolTip(QString::fromLatin1(k.hint));
        b->setAccessibleName(QString::fromLatin1(k.label));
        b->setAccessibleDescription(QString::fromLatin1(k.hint));
        b->setCursor(Qt::PointingHandCursor);
        const QString kind = QString::fromLatin1(k.kind);
        const QString label = QString::fromLatin1(k.label);
        connect(b, &QPushButton::clicked, this, [this, kind, label] {
            // The slot is read at the click, not when the button is made, so the edit goes to the
            // library open at that moment. Without a library or a change function the click does
            // nothing.
            const LibrarySlot& slot = m_current.state();
            if (!slot.lib || !slot.change)
                return;
            slot.change(QStringLiteral("surfaces"), EditHistory::Kind::Edit,
                        [&](const Doc& doc) { return addSurface(doc, {kind, label, std::nullopt}); });
        });
        m_add << b;
        adds->addWidget(b);
    }
    adds->addStretch(1);
    open->addLayout(adds);
    column->addWidget(m_open);

    auto* remotesHeading = new QLabel(QStringLiteral("Remotes"), this);
    remotesHeading->setObjectName(QStringLiteral("settingsSubheading"));
    remotesHeading->setFont(deskFont(14, 600));
    column->addWidget(remotesHeading);
    m_remotes = new QLabel(this);
    m_remotes->setObjectName(QStringLiteral("surfacesText"));
    m_remotes->setTextFormat(Qt::PlainText);
    m_remotes->setWordWrap(true);
    m_remotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_remotes);
    m_problemLines = new QVBoxLayout;
    m_problemLines->setSpacing(4);
    column->addLayout(m_problemLines);
    column->addStretch(1);

    // Runs once now and again at each theme change. The icons are images drawn in a fixed colour,
    // which a new style sheet would not recolour, so they are made anew too.
    const auto restyle = [this] {
        const auto c = [](Token t) { return tokenColor(t).name(); };
        setStyleSheet(QStringLiteral("#surfacesText { color: %1; } #adapterProblem { color: %2; }"
                                     "#surfaceAdd { background: %3; color: %4; border: none; border-radius: 6px;"
                                     " padding: 5px 10px; }")
                          .arg(c(Token::InkMuted), c(Token::DangerSoft), c(Token::Raised), c(Token::Ink))
                      + SurfaceCard::styleSheet());
        for (auto* b : m_add)
            b->setIcon(lineIconImage(LineIcon::Plus, 14, tokenColor(Token::Ink)));
    };
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, restyle);
    showRemotes();
    // Subscribed last, because onSlot uses the labels, the flow and the add buttons made above.
    m_slotSub = m_current.subscribe([this](const LibrarySlot& slot) { onSlot(slot); });
}

ControlSurfacesSettings::~ControlSurfacesSettings() {
    *m_alive = false;
    m_slotSub.reset();
    m_hubSub.reset();
}

// The hub is held as a bare pointer in the view and its ports function, so it must outlive its use
// here or be replaced by setHub(nullptr) first.
void ControlSurfacesSettings::setHub(control::ControlHub* hub) {
    if (!hub) {
        setHubView({});
        return;
    }
    setHubView(HubView{hub, [hub] { return hub->ports(); }});
}

void ControlSurfacesSettings::setHubView(HubView view) {
    // The old subscription ends before its view is replaced. What the old hub reported is then
    // cleared, so the new hub's first state is compared with empty values and no old problem or
    // press lingers.
    m_hubSub.reset();
    m_hub = std::move(view);
    m_problems.clear();
    m_remote.reset();
    m_clients = 0;
    m_lastPress.reset();
    if (m_hub.state)
        m_hubSub = m_hub.state->subscribe([this](const control::HubState& s) { onHub(s); });
    showRemotes();
    updateCards();
    // A hidden page needs no listing yet: showEvent asks for one when it appears.
    if (isVisible())
        refreshPorts();
}

void ControlSurfacesSettings::setShortcutSuspender(std::function<void(bool)> suspend) {
    m_suspend = std::move(suspend);
    updateCards();
}

// The way an edit of a surface leaves this page; without an open library or a change function it
// is dropped.
void ControlSurfacesSettings::change(const QString& surfaceId, const std::function<Doc(const Doc&)>& edit,
                                     bool removal) {
    const LibrarySlot& slot = m_current.state();
    if (!slot.lib || !slot.change)
        return;
    // Remembers the place of the card about to go, before the edit can bring a new order; onSlot
    // uses it to put the focus. An id not in the order counts as place 0.
    if (removal) {
        const auto at = std::find(m_order.begin(), m_order.end(), surfaceId);
        m_focusAfterRemoval = at == m_order.end() ? 0 : int(at - m_order.begin());
    }
    slot.change(QStringLiteral("surface:") + surfaceId, removal ? EditHistory::Kind::Removal : EditHistory::Kind::Edit,
                edit);
}

void ControlSurfacesSettings::onHub(const control::HubState& state) {
    // A stream of presses changes only the last press: nothing is rebuilt,
    // and it is read only while a card learns.
    if (state.lastPress != m_lastPress) {
        m_lastPress = state.lastPress;
        if (m_lastPress)
            for (auto& [id, card] : m_cards)
                if (card->learning())
                    card->takePress(*m_lastPress);
    }
    // Problems appear both on the cards and in the lines under Remotes, so both are renewed, but
    // only when the list differs.
    if (state.problems != m_problems) {
        m_problems = state.problems;
        updateCards();
        showRemotes();
    }
    if (state.remote != m_remote || state.clients != m_clients) {
        m_remote = state.remote;
        m_clients = state.clients;
        showRemotes();
    }
}

// Rewrites the whole section from m_remote, m_clients and m_problems. No remote means the fixed
// sentence, whatever the count; with one, 1 client reads "1 remote connected." and 0 reads "0
// remotes connected.".
void ControlSurfacesSettings::showRemotes() {
    if (m_remote) {
        m_remotes->setText(QStringLiteral("A Stream Deck plugin or Companion connects to ws://127.0.0.1:%1 and picks from "
                                          "the desk itself. %2")
                               .arg(m_remote->port)
                               .arg(m_clients == 1 ? QStringLiteral("1 remote connected.")
                                                   : QStringLiteral("%1 remotes connected.").arg(m_clients)));
    } else {
        m_remotes->setText(QStringLiteral("Remotes need the desktop app."));
    }
    // takeAt hands over the layout item, and deleting that does not delete its label, so both are
    // deleted.
    while (QLayoutItem* item = m_problemLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& p : m_problems) {
        // Only problems with a kind and no surface get a line here; the cards receive the full
        // list through updateCards.
        if (p.surfaceId || !p.kind)
            continue;
        auto* line = new QLabel(shownText(*p.kind + QStringLiteral(": ") + p.message), this);
        line->setObjectName(QStringLiteral("adapterProblem"));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        m_problemLines->addWidget(line);
    }
}

QStringList ControlSurfacesSettings::adapterProblemTexts() const {
    QStringList out;
    for (int i = 0; i < m_problemLines->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(m_problemLines->itemAt(i)->widget()))
            out << l->text();
    return out;
}

void ControlSurfacesSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshPorts();
}

void ControlSurfacesSettings::refreshPorts() { loadPorts(); }

QCoro::Task<void> ControlSurfacesSettings::loadPorts() {
    if (!m_hub.ports)
        co_return;
    // The flag is copied into the coroutine, because the page may be destroyed during the wait and
    // then no member may be read. The number marks this request: if a second call makes it 2, the
    // answer to request 1 is dropped when it comes.
    const auto alive = m_alive;
    const quint64 gen = ++m_portsGen;
    control::MidiPorts ports;
    try {
        ports = co_await m_hub.ports();
    } catch (...) {
        ports = {}; // a failed listing offers no port
    }
    // The alive test must stand first, since m_portsGen is a member.
    if (!*alive || gen != m_portsGen)
        co_return;
    // An unchanged list leaves the cards alone, so showing the page again does not present them
    // anew.
    if (ports.inputs == m_ports)
        co_return;
    m_ports = ports.inputs;
    updateCards();
}

// Brings the cards in line with the slot: make, drop, fill, place, focus. Cards are kept by id, so
// a surface that stays keeps its widget through an edit. Without a library the order is empty and
// every card goes.
void ControlSurfacesSettings::onSlot(const LibrarySlot& slot) {
    m_lib = slot.lib;
    m_closed->setVisible(!m_lib);
    m_open->setVisible(bool(m_lib));
    std::vector<QString> order;
    if (m_lib) {
        for (const auto& s : *m_lib->surfaces) {
            order.push_back(s->id);
            if (!m_cards.contains(s->id))
                m_cards.emplace(s->id, new SurfaceCard(*this, s->id, m_flow));
        }
    }
    // Cards whose surface is gone go later: the remove button may be inside its own click.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            it->second->hide();
            it->second->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // A card made or dropped changes the order too, so placement and the Tab chain are redone just
    // when needed, and a plain edit skips them.
    const bool reordered = order != m_order;
    m_order = std::move(order);
    updateCards();
    if (reordered)
        placeCards();
    // The card that moved into the gap takes the focus. Removing b from a, b, c stores 1, and c is
    // now at 1; removing c stores 2, which is past the end of a, b, so the first add button takes
    // it.
    if (m_focusAfterRemoval) {
        const int at = *m_focusAfterRemoval;
        m_focusAfterRemoval.reset();
        if (at < int(m_order.size()))
            m_cards.at(m_order[std::size_t(at)])->nameField()->setFocus(Qt::TabFocusReason);
        else if (!m_add.isEmpty())
            m_add.front()->setFocus(Qt::TabFocusReason);
    }
}

void ControlSurfacesSettings::updateCards() {
    if (!m_lib)
        return;
    // Hands each card its surface along with the library, the problems and the ports, so a change
    // to any of these ends in one call here.
    for (const auto& s : *m_lib->surfaces)
        if (const auto it = m_cards.find(s->id); it != m_cards.end())
            it->second->present(*s, *m_lib, m_problems, m_ports);
}

// Each id in m_order must have a card, or at() throws; onSlot keeps this by making missing cards
// before it stores the order.
void ControlSurfacesSettings::placeCards() {
    std::vector<QWidget*> cards;
    for (const auto& id : m_order)
        cards.push_back(m_cards.at(id));
    static_cast<CardFlow*>(m_flow)->setCards(cards);
    // Tab reads the cards in library order, then the add buttons: a card
    // made now would otherwise stand last in the window's chain.
    std::vector<QWidget*> order{m_flow};
    for (const auto& id : m_order)
        for (QWidget* w : m_cards.at(id)->focusOrder())
            order.push_back(w);
    for (QPushButton* b : m_add)
        order.push_back(b);
    // setTabOrder puts the second widget after the first, so the pairs run from front to back,
    // each starting where the last ended: flow to first field, first to second, and so on to the
    // add buttons.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Builds the list on demand and shares it between callers. It is made again only when the scenes,
// playlists or board differ from those it was built from, so editing a surface keeps it. A caller
// holding an older list can go on reading it; without a library the result is null.
std::shared_ptr<const std::vector<control::CatalogueItem>> ControlSurfacesSettings::catalogue() {
    if (!m_lib)
        return {};
    if (!m_catalogue || m_catalogueScenes != m_lib->scenes || m_cataloguePlaylists != m_lib->playlists
        || m_catalogueBoard != m_lib->board) {
        m_catalogue = std::make_shared<const std::vector<control::CatalogueItem>>(control::catalogueItems(*m_lib));
        m_catalogueScenes = m_lib->scenes;
        m_cataloguePlaylists = m_lib->playlists;
        m_catalogueBoard = m_lib->board;
    }
    return m_catalogue;
}

SurfaceCard* ControlSurfacesSettings::card(const QString& surfaceId) const {
    const auto it = m_cards.find(surfaceId);
    return it == m_cards.end() ? nullptr : it->second;
}

// Follows the library's order through m_order, not the order of the map.
std::vector<SurfaceCard*> ControlSurfacesSettings::cards() const {
    std::vector<SurfaceCard*> out;
    for (const auto& id : m_order)
        out.push_back(m_cards.at(id));
    return out;
}

} // namespace vorn
