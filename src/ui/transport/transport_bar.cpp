/*
 * Builds the transport bar, with a scrolling row of channel strips and a fixed master section, and
 * keeps it in step with the player. Data arrives by two paths: onState handles each published
 * state and hands changed rows to setRows, while a repeating timer calls frame to move the meters
 * between states. User actions leave as commands or through the on-air handle. onState starts the
 * timer when there are rows, and frame stops it after a stretch without strips. m_strips finds a
 * strip by key and m_order holds the order on screen, so the two must change together.
 */
#include "transport/transport_bar.h"
#include "shell/accessibility.h"

#include "audio/limiter.h"
#include "style/look.h"
#include "style/theme.h"
#include "transport/peak_meter.h"
#include "transport/row_look.h"
#include "widgets/fader.h"
#include "widgets/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace vorn {


namespace {

// The channel area scrolls sideways, also under an up-and-down wheel.
class ChannelArea : public QScrollArea {
public:
    explicit ChannelArea(QWidget* parent) : QScrollArea(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint d = event->angleDelta();
        // The axis with the larger movement wins, so a plain vertical wheel and a sideways swipe
        // both scroll the strips.
        const int delta = std::abs(d.y()) > std::abs(d.x()) ? d.y() : d.x();
        QScrollBar* bar = horizontalScrollBar();
        const int before = bar->value();
        // One wheel notch is 120 units and moves three single steps: with a step of 20, a delta of
        // 120 moves the bar back by 60. Multiplying before dividing keeps the small deltas of a
        // touchpad from being cut to 0.
        bar->setValue(before - delta * bar->singleStep() * 3 / 120);
        // At either end the value doesn't change, so the event is left unaccepted and can go on to
        // a parent.
        event->setAccepted(bar->value() != before);
    }
};

// A latency of zero, below zero, NaN or infinity leaves the plain text; 12.4 adds "12 ms".
QString latencyTip(double latencyMs) {
    QString tip = QStringLiteral("Master volume");
    if (latencyMs > 0 && std::isfinite(latencyMs))
        tip += QStringLiteral(". Output latency %1 ms").arg(qRound(latencyMs));
    return tip;
}

} // namespace

// The timer service must still be usable when the bar is destroyed, because the destructor cancels
// the frame timer through it.
TransportBar::TransportBar(Observable<PlayerState>& source, control::DeskCommands& commands, SoundReadings& readings,
                           TimerService& timers, QWidget* parent)
    : QFrame(parent), m_commands(commands), m_readings(readings), m_timers(timers) {
    setObjectName(QStringLiteral("transportBar"));
    setAccessibleRole(this, QAccessible::Section);
    setAccessibleName(QStringLiteral("Transport"));
    setAccessibleName(QStringLiteral("Transport"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The 1 px at the top leaves room for the border line that restyle() draws there.
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(0);

    m_area = new ChannelArea(this);
    m_area->setObjectName(QStringLiteral("channelArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    // Lets the box grow to the width of the area, so the trailing stretch can fill what the strips
    // leave free.
    m_area->setWidgetResizable(true);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps the scroll area itself out of the Tab order; only the controls inside it take focus.
    m_area->setFocusPolicy(Qt::NoFocus);
    m_stripBox = new QWidget;
    m_stripBox->setObjectName(QStringLiteral("channelBox"));
    m_stripRow = new QHBoxLayout(m_stripBox);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(0);
    m_empty = new QLabel(m_stripBox);
    m_empty->setObjectName(QStringLiteral("transportEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setContentsMargins(20, 0, 20, 0);
    // The message and the stretch stay the last two items of this layout. setRows inserts strips
    // from index 0, which keeps both behind them and the strips packed to the left.
    m_stripRow->addWidget(m_empty, 0, Qt::AlignVCenter);
    m_stripRow->addStretch(1);
    // The scroll area takes ownership of the box, which was made without a parent.
    m_area->setWidget(m_stripBox);
    row->addWidget(m_area, 1);

    auto* master = new QFrame(this);
    master->setObjectName(QStringLiteral("masterSection"));
    setAccessibleRole(master, QAccessible::Grouping);
    master->setAccessibleName(QStringLiteral("Master"));
    auto* mrow = new QHBoxLayout(master);
    mrow->setContentsMargins(14, 8, 14, 8);
    mrow->setSpacing(10);
    m_masterMeter = new PeakMeter(2, 7, Fader::kHeight - 8, master);
    m_masterMeter->setObjectName(QStringLiteral("masterMeter"));
    mrow->addWidget(m_masterMeter, 0, Qt::AlignVCenter);
    m_master = new Fader(master);
    m_master->setObjectName(QStringLiteral("masterFader"));
    m_master->setAccessibleName(QStringLiteral("Master volume"));
    mrow->addWidget(m_master, 0, Qt::AlignVCenter);
    // A drag sends a command; the level held by the player comes back through onState.
    connect(m_master, &Fader::levelMoved, this,
            [this](double level) { m_commands.run({control::CommandId::MasterSet, {}, level}); });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1);
    m_masterLabel = new QLabel(QStringLiteral("Master"), master);
    m_masterLabel->setObjectName(QStringLiteral("masterLabel"));
    m_masterLabel->setFont(deskFont(kRootTextPx, 600));
    m_stalls = new QLabel(master);
    m_stalls->setObjectName(QStringLiteral("stalls"));
    m_output = new QLabel(QStringLiteral("No sound device"), master);
    m_output->setObjectName(QStringLiteral("outputTrouble"));
    for (QLabel* l : {m_masterLabel, m_stalls, m_output}) {
        l->setTextFormat(Qt::PlainText);
        if (l != m_masterLabel)
            l->setFont(deskFont(12, 500));
        texts->addWidget(l);
    }
    // Shown by onState only while the player gives a reason for having no output.
    m_output->hide();
    texts->addStretch(1);
    mrow->addLayout(texts);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    m_pauseAll = new QPushButton(QStringLiteral("Pause all"), master);
    m_pauseAll->setObjectName(QStringLiteral("pauseAll"));
    m_stopAll = new QPushButton(QStringLiteral("Stop all"), master);
    m_stopAll->setObjectName(QStringLiteral("stopAll"));
    for (QPushButton* b : {m_pauseAll, m_stopAll}) {
        b->setFixedHeight(32); // 31.5 at the root size
        b->setMinimumWidth(92);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    mrow->addLayout(buttons);
    // The same command serves for pausing and resuming. Only the button's text changes, in
    // onState.
    connect(m_pauseAll, &QPushButton::clicked, this,
            [this] { m_commands.run({control::CommandId::TransportPause, {}, std::nullopt}); });
    connect(m_stopAll, &QPushButton::clicked, this,
            [this] { m_commands.run({control::CommandId::TransportStop, {}, std::nullopt}); });

    m_onAir = new OnAirButton(master);
    mrow->addWidget(m_onAir, 0, Qt::AlignVCenter);
    // Both the handle and its callback may be absent, and a click then does nothing.
    connect(m_onAir, &QAbstractButton::clicked, this, [this] {
        if (m_onAirHandle && m_onAirHandle->onToggle)
            m_onAirHandle->onToggle();
    });
    row->addWidget(master);

    // The order while there are no strips; setRows sets it again whenever the strips change.
    setTabOrder(m_master, m_pauseAll);
    setTabOrder(m_pauseAll, m_stopAll);
    setTabOrder(m_stopAll, m_onAir);

    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &TransportBar::restyle);
    refreshOnAir();

    // Comes last because onState touches the widgets made above.
    m_sub = source.subscribe([this](const PlayerState& s) { onState(s); });
}

// Safe to call on each state: a running timer is kept and only the count of quiet time starts
// over.
void TransportBar::startFrames() {
    m_quietSince = -1;
    if (m_frameTimer != TimerService::kNoTimer)
        return;
    // Without this the first frame after a rest would report the whole pause as elapsed time to
    // the meters.
    m_lastFrame = m_timers.nowMs();
    m_frameTimer = m_timers.every(kFrameMs, [this] { frame(); });
}

TransportBar::~TransportBar() {
    // Both the timer and the subscription hold a lambda that captures this bar, so both are ended
    // before its members go.
    m_timers.cancel(m_frameTimer);
    m_sub.reset();
}

// Passing no handle detaches the broadcaster and puts the button back to its disabled off state.
void TransportBar::setOnAir(std::optional<OnAirHandle> handle) {
    m_onAirHandle = std::move(handle);
    refreshOnAir();
}

// Reads the handle once per call, so it has to be called again for a change of status, listeners
// or key to show.
void TransportBar::refreshOnAir() {
    if (!m_onAirHandle) {
        OnAirLook look = onAirLook({}, false);
        look.enabled = false;
        m_onAir->setLook(look);
        return;
    }
    // A handle without a state function counts as off, and one without canStart as having no key.
    const OnAirStatus status = m_onAirHandle->state ? m_onAirHandle->state() : OnAirStatus{};
    const bool key = m_onAirHandle->canStart && m_onAirHandle->canStart();
    m_onAir->setLook(onAirLook(status, key));
}

// Follows m_order, so the result runs from left to right as on screen.
std::vector<TransportStrip*> TransportBar::strips() const {
    std::vector<TransportStrip*> out;
    out.reserve(m_order.size());
    for (const ChannelKey& id : m_order)
        out.push_back(m_strips.value(id));
    return out;
}

void TransportBar::onState(const PlayerState& s) {
    // Strips are updated only for a new row list. The rest of the method runs for each state.
    if (s.channels != m_rows)
        setRows(s.channels);
    const bool any = m_rows && !m_rows->empty();
    m_empty->setVisible(!any);
    m_empty->setText(QString::fromLatin1(s.suspended ? kHeldText : kSilenceText));

    m_master->setLevel(s.master);
    const QString tip = latencyTip(s.output.latencyMs);
    m_master->setToolTip(tip);
    m_masterLabel->setToolTip(tip);

    const int glitches = std::max(0, s.glitches);
    m_stalls->setText(QStringLiteral("Stalls ") + QString::number(glitches));
    const QString tone = glitches > 0 ? QStringLiteral("danger-soft") : QStringLiteral("muted");
    // The style sheet colours this label by its "tone" property, and Qt doesn't apply such a rule
    // again when a property changes, hence the unpolish and polish. Going from 0 to 1 stalls does
    // this once; going from 1 to 2 only changes the text.
    if (m_stalls->property("tone").toString() != tone) {
        m_stalls->setProperty("tone", tone);
        m_stalls->style()->unpolish(m_stalls);
        m_stalls->style()->polish(m_stalls);
    }
    setPlainTip(m_stalls, stallText(s.lastStall));
    m_output->setVisible(!s.output.silentReason.isEmpty());
    setPlainTip(m_output, s.output.silentReason);

    // There is no matching stop here: frame() ends the timer itself, which gives the meters time
    // to fall.
    if (any)
        startFrames();
    m_allPaused = s.allPaused;
    m_pauseAll->setText(s.allPaused ? QStringLiteral("Resume all") : QStringLiteral("Pause all"));
    m_pauseAll->setAccessibleName(m_pauseAll->text());
    m_pauseAll->setEnabled(any);
    m_stopAll->setEnabled(any);
}

// Works in a fixed sequence: index the new rows, find out whether a leaving strip holds the focus,
// update or create strips, rebuild layout and Tab order if the order changed, drop the leaving
// strips, then move the focus. The focus has to be looked up first, while the old order and the
// old strips still exist.
void TransportBar::setRows(const Rows& rows) {
    m_rows = rows;
    std::vector<ChannelKey> order;
    QHash<ChannelKey, RowPtr> byId;
    if (rows)
        for (const RowPtr& r : *rows) {
            // Null rows are skipped, and of two rows with the same key the first wins, so each key
            // has one strip.
            if (!r || byId.contains(r->key))
                continue;
            byId.insert(r->key, r);
            order.push_back(r->key);
        }

    // Where the focus goes when the strip holding it leaves: the same control
    // of the next strip that stays, else of the previous one, else the master fader.
    TransportStrip* focusStrip = nullptr;
    bool focusLost = false;
    TransportStrip::Control lostControl = TransportStrip::Control::None;
    for (std::size_t i = 0; i < m_order.size() && !focusLost; ++i) {
        TransportStrip* s = m_strips.value(m_order[i]);
        // A strip that stays keeps its own focus and needs no replacement.
        if (!s || byId.contains(m_order[i]))
            continue;
        lostControl = s->focusedControl();
        if (lostControl == TransportStrip::Control::None)
            continue;
        focusLost = true;
        // With strips A, B, C and the focus in a leaving B, this picks C. If C leaves too, the
        // next loop walks back and picks A. If none stays, focusStrip is null and the master fader
        // takes over.
        for (std::size_t j = i + 1; j < m_order.size() && !focusStrip; ++j)
            if (byId.contains(m_order[j]))
                focusStrip = m_strips.value(m_order[j]);
        for (std::size_t j = i; j-- > 0 && !focusStrip;)
            if (byId.contains(m_order[j]))
                focusStrip = m_strips.value(m_order[j]);
    }

    for (const ChannelKey& id : order) {
        // Reusing the strip for a known key keeps its widgets, and with them the focus and a drag
        // in progress.
        if (TransportStrip* s = m_strips.value(id)) {
            s->setRow(byId.value(id));
        } else {
            s = new TransportStrip(byId.value(id), m_commands, m_readings, m_stripBox);
            m_strips.insert(id, s);
        }
    }
    // An unchanged order skips the layout and Tab work entirely.
    if (order != m_order) {
        // Strips that stay keep their widgets; only their places change.
        for (const ChannelKey& id : m_order)
            if (TransportStrip* s = m_strips.value(id))
                m_stripRow->removeWidget(s);
        for (const ChannelKey& id : order)
            if (TransportStrip* s = m_strips.value(id))
                m_stripRow->removeWidget(s);
        // Inserting at the front pushes the empty message and the stretch behind the strips.
        for (std::size_t i = 0; i < order.size(); ++i)
            m_stripRow->insertWidget(int(i), m_strips.value(order[i]));
        // The keyboard order: what comes before the bar, the strips in row
        // order, then the master section.
        QWidget* previous = m_master->previousInFocusChain();
        // Walks back past the bar's own widgets to the last one before it. Coming round to the
        // master fader means that the chain holds nothing outside the bar, and the strips then
        // start without a predecessor.
        while (previous && previous != m_master && isAncestorOf(previous))
            previous = previous->previousInFocusChain();
        if (previous == m_master)
            previous = nullptr;
        for (const ChannelKey& id : order) {
            TransportStrip* s = m_strips.value(id);
            // A child added to a parent that is already visible stays hidden until it is shown.
            s->show();
            // Each control is chained to the one before it, so Tab goes through fader, pause, skip
            // and stop of one strip before it enters the next.
            for (QWidget* w : {s->control(TransportStrip::Control::Fader), s->control(TransportStrip::Control::Pause),
                               s->control(TransportStrip::Control::Skip), s->control(TransportStrip::Control::Stop)}) {
                if (previous)
                    setTabOrder(previous, w);
                previous = w;
            }
        }
        // Closes the chain from the last strip's stop button to the master fader; the three calls
        // below restore the order within the master section.
        if (previous)
            setTabOrder(previous, m_master);
        setTabOrder(m_master, m_pauseAll);
        setTabOrder(m_pauseAll, m_stopAll);
        setTabOrder(m_stopAll, m_onAir);
    }
    for (auto it = m_strips.begin(); it != m_strips.end();) {
        if (byId.contains(it.key())) {
            ++it;
            continue;
        }
        TransportStrip* gone = it.value();
        // Erasing returns the next valid position, so the loop must not advance the iterator again
        // here.
        it = m_strips.erase(it);
        m_stripRow->removeWidget(gone);
        // Deletion waits for the event loop, so the strip is hidden now to vanish at once.
        gone->hide();
        // A click on the strip's own button may be what removed it.
        gone->deleteLater();
    }
    // Replaced only here, because the focus search and the layout step above still need the old
    // order.
    m_order = std::move(order);

    // Done after the leaving strip was hidden, since Qt moves the focus on its own when the
    // focused widget is hidden, and this choice has to win.
    if (focusLost) {
        QWidget* target = focusStrip ? focusStrip->control(lostControl) : m_master;
        // The same control may be missing there (no skip on a lane) or disabled while it loads.
        if (focusStrip && (!target->isVisibleTo(focusStrip) || !target->isEnabled()))
            target = focusStrip->control(TransportStrip::Control::Stop);
        // This reason doesn't count as keyboard focus, so FocusRing draws no ring around the new
        // control.
        target->setFocus(Qt::OtherFocusReason);
    }
}

void TransportBar::frame() {
    const qint64 now = m_timers.nowMs();
    // The meters fall by real elapsed time, so a late frame makes them drop further instead of
    // slowing them down.
    const qint64 elapsed = m_lastFrame < 0 ? kFrameMs : now - m_lastFrame;
    m_lastFrame = now;
    for (const ChannelKey& id : m_order)
        if (TransportStrip* s = m_strips.value(id))
            s->frame(elapsed);
    const auto [left, right] = m_readings.takeMasterPeak();
    m_masterMeter->show(left, right, elapsed);
    // The small margin lets a peak that sits just under the limiter's ceiling count as reaching
    // it. Each such peak extends the hold from the current time.
    if (std::max(left, right) >= SafetyLimiter::kCeiling * 0.999f)
        m_clipUntil = now + kClipHoldMs;
    const bool quiet = m_order.empty();
    if (!quiet) {
        m_quietSince = -1;
    } else if (m_quietSince < 0) {
        // The first frame without strips only notes the time; the rest begins once kRestMs have
        // passed since then.
        m_quietSince = now;
    } else if (now - m_quietSince >= kRestMs && m_frameTimer != TimerService::kNoTimer) {
        // Silence: the meters rest at zero and nothing wakes the desk until the next sound.
        m_masterMeter->show(0, 0, kRestMs * 10);
        m_clipUntil = -1;
        // Resetting the id lets startFrames() begin a new timer later. Clearing the clip time
        // matters as well: no further frame will come, so the call below is the last chance to
        // take the mark down.
        m_timers.cancel(m_frameTimer);
        m_frameTimer = TimerService::kNoTimer;
    }
    m_masterMeter->setClip(now < m_clipUntil);
}

// Runs once at construction and on each theme change, and rebuilds the whole sheet from the
// current tokens.
void TransportBar::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    // Writes alpha into the colour as "#aarrggbb", which gives disabled buttons their 40 % look
    // without painting code.
    const auto faded = [](Token t) {
        QColor color = tokenColor(t);
        color.setAlphaF(0.4);
        return color.name(QColor::HexArgb);
    };
    // QString::arg fills the lowest numbers still open, so the first call takes %1 to %8 and the
    // second %10 to %13; the order of the arguments has to match. The separate colour rule for the
    // stop button must come after the shared rule, because both are equally specific and the later
    // one wins.
    setStyleSheet(
        QStringLiteral("#transportBar { background: %1; border-top: 1px solid %2; }"
                       "#channelArea, #channelBox { background: %1; }"
                       "#channelStrip { background: %1; border-right: 1px solid %3; }"
                       "#masterSection { background: %1; border-left: 1px solid %2; }"
                       "#transportEmpty { color: %4; }"
                       "#stripTitle, #masterLabel { color: %5; }"
                       "#stripTime { color: %4; }"
                       "QLabel[tone=\"muted\"] { color: %4; }"
                       "QLabel[tone=\"loop\"] { color: %6; }"
                       "QLabel[tone=\"danger-soft\"] { color: %7; }"
                       "#outputTrouble { color: %8; }"
                       "#pauseAll, #stopAll { background: %10; color: %5; border: none; border-radius: 6px;"
                       " padding: 0px 12px; }"
                       "#stopAll { color: %7; }"
                       "#pauseAll:hover, #stopAll:hover { background: %11; }"
                       "#pauseAll:disabled, #stopAll:disabled { background: %12; color: %13; }")
            .arg(c(Token::Panel), c(Token::LineStrong), c(Token::Line), c(Token::InkMuted), c(Token::Ink),
                 c(Token::LoopTone), c(Token::DangerSoft), c(Token::Danger))
            .arg(c(Token::High), c(Token::LineBright), faded(Token::High), faded(Token::Ink)));
}

} // namespace vorn
