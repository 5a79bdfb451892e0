/*
 * Builds the section where a user names a relay, enters a room key and goes on air, and keeps it
 * in step with the broadcaster. The broadcaster owns the state and the stored settings; the
 * widgets only mirror them. Typing goes through save() to the broadcaster, and state changes,
 * key-store changes, theme changes and clicks on the air button end in refresh(), which repaints
 * from the broadcaster's state and the two fields. refresh() reads nearly every widget, so the
 * constructor creates them all before it first styles, fills and subscribes.
 */
#include "settings/listening_page.h"

#include "shell/accessibility.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Connecting counts as on air, so the fields lock and the button offers "Stop" before the relay
// has answered.
bool onAir(const BroadcastState& s) { return s.status == u"live" || s.status == u"connecting"; }

// Plain text keeps anything that looks like markup, for instance in an error message on the status
// line, from being rendered. The name selects the colour rule in restyle().
QLabel* textLabel(const QString& text, QWidget* parent, const char* name = "listeningText") {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Only a count of exactly 1 gets its own wording: 0 gives "On air. 0 listening." An error without
// a message gives an empty line, and a status not named here reads as "Off."
QString listeningStatusText(const BroadcastState& state) {
    if (state.status == u"live")
        return state.listeners == 1 ? QStringLiteral("On air. 1 listening.")
                                    : QStringLiteral("On air. %1 listening.").arg(state.listeners);
    if (state.status == u"connecting")
        return QStringLiteral("Connecting to the relay\u2026");
    if (state.status == u"error")
        return state.message.value_or(QString());
    return QStringLiteral("Off.");
}

ListeningPageSection::ListeningPageSection(Broadcaster& broadcaster, TimerService& timers,
                                           std::function<void(const QUrl&)> open, QWidget* parent)
    : QWidget(parent), m_broadcaster(broadcaster), m_timers(timers), m_open(std::move(open)) {
    setObjectName(QStringLiteral("listeningPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Listening page"), this);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setFont(deskFont(15, 600));
    column->addWidget(heading);
    column->addWidget(textLabel(QStringLiteral("The desk on a web page the players open in a tab, each with their own "
                                               "volume. Discord stays for talking."),
                                this));
    // "Your relay's page at <host> says how to get a room and its key; the key goes here."
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(4);
    auto* before = textLabel(QStringLiteral("Your relay's page at"), this);
    before->setWordWrap(false);
    m_host = new QPushButton(this);
    m_host->setObjectName(QStringLiteral("listeningLink"));
    m_host->setCursor(Qt::PointingHandCursor);
    m_host->setFlat(true);
    setAccessibleRole(m_host, QAccessible::Link);
    m_host->setAccessibleDescription(QStringLiteral("Opens your relay's page in the browser"));
    // The address is parsed at the click, so the link follows what the field holds at that moment.
    // If it does not parse, or no opener was given, the click does nothing.
    connect(m_host, &QPushButton::clicked, this, [this] {
        if (const auto address = RelayAddress::parse(relayOrDefault(m_relay->text())); address && m_open)
            m_open(address->frontPage());
    });
    auto* after = textLabel(QStringLiteral("says how to get a room and its key; the key goes here."), this);
    linkRow->addWidget(before, 0, Qt::AlignTop);
    linkRow->addWidget(m_host, 0, Qt::AlignTop);
    linkRow->addWidget(after, 1, Qt::AlignTop);
    column->addLayout(linkRow);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    const auto field = [&](const QString& label, int row) {
        auto* l = new QLabel(label, this);
        l->setObjectName(QStringLiteral("listeningField"));
        auto* f = new QLineEdit(this);
        f->setAccessibleName(label);
        l->setBuddy(f);
        form->addWidget(l, row, 0);
        form->addWidget(f, row, 1);
        return f;
    };
    m_relay = field(QStringLiteral("Relay address"), 0);
    m_relay->setPlaceholderText(QString::fromLatin1(kDefaultRelay));
    m_key = field(QStringLiteral("Room key"), 1);
    m_key->setPlaceholderText(QStringLiteral("Room key"));
    m_key->setEchoMode(QLineEdit::Password); // also keeps the key out of input methods' memories
    // Takes away the field's own menu; the keyboard shortcuts for editing still work.
    m_key->setContextMenuPolicy(Qt::NoContextMenu);
    form->setColumnStretch(1, 1);
    column->addLayout(form);
    m_storeNotice = textLabel(QString(), this, "listeningStore");
    column->addWidget(m_storeNotice);
    // textEdited comes from the user's typing alone, which lets readSettings() fill the fields
    // without storing them again. m_edited is set before save(), so a key-store notice raised
    // during the store call would already find it set and leave the fields alone.
    for (QLineEdit* f : {m_relay, m_key})
        connect(f, &QLineEdit::textEdited, this, [this] {
            m_edited = true;
            save();
        });

    auto* airRow = new QHBoxLayout;
    airRow->setSpacing(12);
    m_air = new QPushButton(QStringLiteral("Go on air"), this);
    m_air->setObjectName(QStringLiteral("listeningAir"));
    m_air->setCheckable(true);
    m_air->setCursor(Qt::PointingHandCursor);
    // A checkable button has already toggled itself when clicked arrives, so its checked state
    // says nothing about the broadcast. The choice between stop and start goes by the
    // broadcaster's state instead.
    connect(m_air, &QPushButton::clicked, this, [this] {
        if (onAir(m_broadcaster.state()))
            m_broadcaster.stop();
        else
            m_broadcaster.start({relayOrDefault(m_relay->text()), m_key->text()});
        refresh(); // the button shows the state, not its own toggle
    });
    m_status = textLabel(QString(), this, "listeningStatus");
    airRow->addWidget(m_air, 0, Qt::AlignVCenter);
    airRow->addWidget(m_status, 1, Qt::AlignVCenter);
    column->addLayout(airRow);
    column->addWidget(textLabel(QString::fromUtf8(kOnAirNotice), this));

    m_pageRow = new QWidget(this);
    auto* pageRow = new QHBoxLayout(m_pageRow);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(10);
    m_page = new ElidedLabel(QString(), m_pageRow);
    m_page->setObjectName(QStringLiteral("listeningAddress"));
    m_page->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Comes after the interaction flags because on a QLabel setting those picks a focus policy
    // too. StrongFocus lets Tab reach the address, which the tab order below counts on.
    m_page->setFocusPolicy(Qt::StrongFocus);
    m_copy = new QPushButton(QStringLiteral("Copy"), m_pageRow);
    m_copy->setObjectName(QStringLiteral("listeningCopy"));
    m_copy->setAccessibleName(QStringLiteral("Copy the link"));
    m_copy->setToolTip(QStringLiteral("Copy the link"));
    m_copy->setCursor(Qt::PointingHandCursor);
    // Copies the full address, not the shortened text the label may be showing.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_page->fullText());
        copied(true);
    });
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(m_copy, 0);
    column->addWidget(m_pageRow);
    column->addStretch(1);

    setTabOrder(m_host, m_relay);
    setTabOrder(m_relay, m_key);
    setTabOrder(m_key, m_air);
    setTabOrder(m_air, m_page);
    setTabOrder(m_page, m_copy);

    // restyle() ends in refresh(), so it needs every widget above to exist. The fields are still
    // empty at that point; readSettings() then fills them and refreshes once more.
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, [this] { restyle(); });
    readSettings();
    // The state passed in is ignored, since refresh() asks the broadcaster itself; that way it can
    // be called from anywhere without an argument.
    m_stateSub = m_broadcaster.subscribe([this](const BroadcastState&) { refresh(); });
    // refresh() runs even when the fields are left alone, because the store's notice is shown from
    // there.
    m_keySub = m_broadcaster.keys().onChange([this] {
        // The first read of the store came back after the fields were filled.
        if (!m_edited && m_key->text() != m_broadcaster.keys().key())
            readSettings();
        refresh();
    });
}

// A pending "Copied" timer holds this object's pointer and would otherwise fire after it is gone,
// up to 1.5 seconds later.
ListeningPageSection::~ListeningPageSection() { m_timers.cancel(m_copiedTimer); }

void ListeningPageSection::showEvent(QShowEvent* event) {
    readSettings();
    QWidget::showEvent(event);
}

// Brings both fields to the stored values and starts a new "not edited" period. Equal texts are
// skipped because setText would move the cursor to the end and drop the undo history.
void ListeningPageSection::readSettings() {
    const RelaySettings s = m_broadcaster.relaySettings();
    // setText does not count as an edit: nothing is stored back.
    if (m_relay->text() != s.relay)
        m_relay->setText(s.relay);
    if (m_key->text() != s.key)
        m_key->setText(s.key);
    m_edited = false;
    refresh();
}

// Stores both texts as typed: an empty relay is saved as empty, and the default is only put in
// where the address is used. The refresh then updates what depends on the fields, such as the air
// button and the relay link.
void ListeningPageSection::save() {
    m_broadcaster.saveRelaySettings({m_relay->text(), m_key->text()});
    refresh();
}

// Can run at any time and any number of times: it never changes the texts of the two fields, so it
// cannot lead back into save().
void ListeningPageSection::refresh() {
    const BroadcastState& s = m_broadcaster.state();
    const bool air = onAir(s);
    m_relay->setEnabled(!air);
    m_key->setEnabled(!air);
    m_air->setText(air ? QStringLiteral("Stop") : QStringLiteral("Go on air"));
    m_air->setAccessibleName(m_air->text());
    // Overrides the toggle a click made: if start() leaves the state at "error", the button goes
    // back to unchecked. setChecked does not emit clicked, so this cannot start or stop anything.
    m_air->setChecked(air);
    // Going on air needs a key with more than spaces in it: "   " keeps the button disabled. While
    // on air it stays enabled whatever the key field holds, so stopping is possible.
    m_air->setEnabled(air || !m_key->text().trimmed().isEmpty());
    const QString status = listeningStatusText(s);
    m_status->setText(status);
    m_status->setAccessibleName(status);
    const Token tone = s.status == u"error" ? Token::DangerSoft : s.status == u"live" ? Token::Accent : Token::InkMuted;
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(tokenColor(tone).name()));

    // The relay the fields name is the one a broadcast uses (they are locked while on air).
    const auto address = RelayAddress::parse(relayOrDefault(m_relay->text()));
    // An address that does not parse is shown as typed, but disabled, which restyle() draws
    // without the underline.
    m_host->setText(address ? address->hostText() : m_relay->text().trimmed());
    m_host->setAccessibleName(m_host->text());
    m_host->setEnabled(address.has_value());

    const auto notice = m_broadcaster.keys().notice();
    m_storeNotice->setText(notice.value_or(QString()));
    m_storeNotice->setVisible(notice.has_value());

    // The page of the room the relay named, on the relay the broadcast uses.
    std::optional<QUrl> page;
    // Needs all three: a room in the state, a broadcast under way and an address that parses. Once
    // the broadcast ends the row hides, even if the state still names a room.
    if (s.room && air && address)
        page = address->listenUrl(*s.room);
    m_pageRow->setVisible(page.has_value());
    const QString pageText = page ? page->toString(QUrl::FullyEncoded) : QString();
    // Skipped while the address is the same, so a state change such as a new listener count does
    // not disturb text the user is selecting.
    if (m_page->fullText() != pageText) {
        m_page->setFullText(pageText);
        setPlainTip(m_page, pageText);
        m_page->setAccessibleName(QStringLiteral("Listening page address"));
        m_page->setAccessibleDescription(pageText);
    }
}

// Switches the button between its two looks. The old timer is cancelled first so that a second
// click gets its full time: with clicks at 0 and 1000 ms, the first timer would restore "Copy" at
// 1500 ms, but instead it returns at 2500 ms.
void ListeningPageSection::copied(bool on) {
    m_timers.cancel(std::exchange(m_copiedTimer, TimerService::kNoTimer));
    m_copy->setText(on ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_copy->setIcon(on ? lineIconImage(LineIcon::Check, 14, tokenColor(Token::Accent)) : QIcon());
    m_copy->setAccessibleName(on ? QStringLiteral("Copied") : QStringLiteral("Copy the link"));
    if (on)
        m_copiedTimer = m_timers.after(kCopiedMs, [this] {
            // This timer has fired, so its id is cleared before copied(false) would try to cancel
            // it.
            m_copiedTimer = TimerService::kNoTimer;
            copied(false);
        });
}

void ListeningPageSection::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    // The rules match by object name, so a widget renamed in the constructor loses its colours
    // here.
    setStyleSheet(QStringLiteral("#listeningText, #listeningStore, #listeningField { color: %1; }"
                                 "#listeningLink { color: %2; background: transparent; border: none; padding: 0;"
                                 " text-decoration: underline; }"
                                 "#listeningLink:disabled { color: %1; text-decoration: none; }"
                                 "#listeningAir, #listeningCopy { background: %3; color: %4; border: none;"
                                 " border-radius: 6px; padding: 5px 12px; }"
                                 "#listeningAir:checked { background: %2; color: %5; }"
                                 "#listeningAir:disabled { color: %6; }"
                                 "#listeningAddress { color: %4; }"
                                 "QLineEdit:disabled { color: %6; }")
                      .arg(c(Token::InkMuted), c(Token::Accent), c(Token::Raised), c(Token::Ink), c(Token::Night),
                           c(Token::InkFaint)));
    // The status line's colour sits in a style sheet of its own, written by refresh(), so a theme
    // change has to go through there too.
    refresh();
}

} // namespace vorn
