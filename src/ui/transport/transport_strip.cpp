/*
 * Builds the widgets of one channel strip once, then feeds them along two paths. A new row enters
 * by setRow, and apply compares it with the row before to reset name, icon, tone and buttons where
 * they differ. Between rows, frame polls the readings for the peak and the times and turns the
 * spinner. The paths share m_times and m_loop: showTimes stores the times that apply draws again,
 * and apply settles the tone that showTimes draws with. Button clicks go out as commands, and the
 * buttons follow when a new row arrives.
 */
#include "transport/transport_strip.h"

#include "style/look.h"
#include "style/theme.h"
#include "transport/peak_meter.h"
#include "transport/row_look.h"
#include "widgets/fader.h"
#include "widgets/icon_tile.h"
#include "widgets/marks.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

// The loading row's turning mark.
class LineSpinner : public QWidget {
public:
    explicit LineSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(11, 11); }
    // A turn takes about a second: 33 ms add 33 * 360 / 1000 = 11 whole degrees, and the remainder
    // keeps the angle within 0 to 359.
    void step(qint64 elapsedMs) {
        m_angle = int((m_angle + elapsedMs * 360 / 1000) % 360);
        update();
    }
    void setLoop(bool loop) {
        m_loop = loop;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(m_loop ? Token::LoopTone : Token::InkMuted), 1.6, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts counterclockwise in sixteenths of a degree, so the negative start turns
        // the 270 degree arc clockwise as the angle grows. The 1.5 px inset leaves room for the
        // outer half of the 1.6 px pen.
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
    bool m_loop = false;
};

// The 3 px progress bar over a line-strong track.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }
    // apply calls this for each new row, moved or not, so equal values return before a repaint is
    // asked for. fill is a share of the width: 0.25 of a 140 px line paints 35 px.
    void set(double fill, bool loop) {
        if (fill == m_fill && loop == m_loop)
            return;
        m_fill = fill;
        m_loop = loop;
        update();
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(Token::LineStrong));
        p.fillRect(QRect(0, 0, int(std::lround(m_fill * width())), height()),
                   tokenColor(m_loop ? Token::LoopTone : Token::Accent));
    }

private:
    double m_fill = 0;
    bool m_loop = false;
};

namespace {

class MarkView : public QWidget {
public:
    MarkView(Mark mark, int side, Token tone, QWidget* parent) : QWidget(parent), m_mark(mark), m_tone(tone) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMark(p, m_mark, rect(), tokenColor(m_tone));
    }

private:
    Mark m_mark;
    Token m_tone;
};

// A style sheet rule that selects on a property is not evaluated again when the property changes;
// unpolish and polish force that. An unset property reads as an empty string, so the first tone
// gets past the check.
void setTone(QWidget* w, const char* tone) {
    if (w->property("tone").toString() == QLatin1String(tone))
        return;
    w->setProperty("tone", QString::fromLatin1(tone));
    w->style()->unpolish(w);
    w->style()->polish(w);
}

} // namespace

// row must not be null: it is dereferenced here and in the controls' handlers. commands and
// readings are held by reference and must outlive the strip.
TransportStrip::TransportStrip(const RowPtr& row, control::DeskCommands& commands, SoundReadings& readings,
                               QWidget* parent)
    : QFrame(parent), m_commands(commands), m_readings(readings), m_row(row) {
    setObjectName(QStringLiteral("channelStrip"));
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(10, 8, 10, 8);
    strip->setSpacing(8);

    m_fader = new Fader(this);
    m_fader->setObjectName(QStringLiteral("stripFader"));
    strip->addWidget(m_fader, 0, Qt::AlignVCenter);
    m_meter = new PeakMeter(1, 3, Fader::kHeight - 12, this);
    m_meter->setObjectName(QStringLiteral("stripMeter"));
    strip->addWidget(m_meter, 0, Qt::AlignVCenter);

    auto* column = new QWidget(this);
    // With no margins inside the column, this is also the width of the progress bar.
    column->setFixedWidth(kColumnWidth);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(5);
    lines->addStretch(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // The headphones and the picture share this place; apply shows one of them at most.
    m_previewMark = new MarkView(Mark::Headphones, 15, Token::LoopTone, column);
    titleRow->addWidget(m_previewMark);
    m_icon = new IconTile(column, 17.5);
    titleRow->addWidget(m_icon);
    m_title = new ElidedLabel(QString(), column);
    m_title->setObjectName(QStringLiteral("stripTitle"));
    m_title->setFont(deskFont(kRootTextPx, 500));
    titleRow->addWidget(m_title, 1);
    lines->addLayout(titleRow);
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(2);
    m_spinner = new LineSpinner(column);
    secondRow->addWidget(m_spinner);
    m_second = new ElidedLabel(QString(), column);
    m_second->setObjectName(QStringLiteral("stripSecond"));
    m_second->setFont(deskFont(13));
    secondRow->addWidget(m_second, 1);
    lines->addLayout(secondRow);
    m_progress = new ProgressLine(column);
    lines->addWidget(m_progress);
    m_time = new QLabel(column);
    m_time->setObjectName(QStringLiteral("stripTime"));
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(deskFont(12));
    lines->addWidget(m_time);
    lines->addStretch(1);
    strip->addWidget(column);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_pause = new MarkButton(Mark::Pause, 28, this);
    m_pause->setObjectName(QStringLiteral("stripPause"));
    m_skip = new MarkButton(Mark::Skip, 28, this);
    m_skip->setObjectName(QStringLiteral("stripSkip"));
    m_skip->setToolTip(QStringLiteral("Next track"));
    m_stop = new MarkButton(Mark::Stop, 28, this);
    m_stop->setObjectName(QStringLiteral("stripStop"));
    m_stop->setToolTip(QStringLiteral("Stop (fade out)"));
    m_stop->setTones(Token::InkSoft, Token::DangerSoft);
    buttons->addStretch(1);
    for (auto* b : {m_pause, m_skip, m_stop}) {
        buttons->addWidget(b);
        buttons->addSpacing(2);
    }
    buttons->addStretch(1);
    strip->addLayout(buttons);

    // The controls read the row they have when used, not the one they were made with.
    connect(m_fader, &Fader::levelMoved, this, [this](double level) { m_commands.setVolume(m_row->key, level); });
    // The click leaves m_row alone, so the choice between pause and resume flips only once setRow
    // brings a row with the other state.
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_row->paused)
            m_commands.resume(m_row->key);
        else
            m_commands.pause(m_row->key);
    });
    connect(m_skip, &QAbstractButton::clicked, this, [this] { m_commands.skip(m_row->key); });
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_commands.stop(m_row->key, stopFadeS(*m_row)); });

    // Without a row before, apply treats everything as changed and so fills the empty widgets. It
    // runs ahead of showTimes, which draws the bar in the tone set here.
    apply(nullptr, *m_row);
    showTimes();
}

// The test is on the pointer: another row object with equal content still goes to apply. The local
// copy keeps the old row for the comparison after m_row has moved on.
void TransportStrip::setRow(const RowPtr& row) {
    if (!row || row == m_row)
        return;
    const RowPtr before = m_row;
    m_row = row;
    apply(before.get(), *row);
}

void TransportStrip::setTone(bool loop) {
    m_loop = loop;
    m_fader->setToneLoop(loop);
    m_meter->setLoopTone(loop);
    m_spinner->setLoop(loop);
    // Qualified because the member of the same name hides the free function.
    vorn::setTone(m_second, loop ? "loop" : "muted");
}

void TransportStrip::apply(const ChannelRow* before, const ChannelRow& row) {
    const bool loop = isLoopRow(row);
    // m_loop starts false, so for a first row that is no loop the comparison alone would skip
    // setTone and leave the second line without its "muted" property.
    if (!before || loop != m_loop)
        setTone(loop);
    m_fader->setLevel(row.volume);

    const bool nameChanged = !before || before->name != row.name;
    // The fields that decide which buttons are shown, enabled and how they are marked. Pausing a
    // row, for example, keeps its name but sets this, and the pause button turns into "Resume".
    const bool kindChanged = !before || before->oneShot() != row.oneShot()
                             || before->timeline != row.timeline || before->loading != row.loading
                             || before->paused != row.paused;
    if (!before || before->icon != row.icon || nameChanged || kindChanged) {
        m_previewMark->setVisible(isPreview(row));
        // A preview gets no picture even if its row has one. Without a picture the tile is hidden
        // and keeps its last icon, which setIcon replaces before it is shown again.
        const bool picture = !isPreview(row) && row.icon && row.icon->image;
        if (picture)
            m_icon->setIcon(*row.icon, row.name);
        m_icon->setVisible(picture);
        m_title->setFullText(isPreview(row) ? QStringLiteral("Preview") : row.name);
    }
    m_spinner->setVisible(isLoading(row));
    m_second->setFullText(secondLine(row));
    // Draws the times of the last read in the present tone. showTimes looks only at how far the
    // fill moved, so without this a change of tone would wait for the next visible step.
    m_progress->set(progressOf(m_times), loop);

    // The accessible names contain the row's name, so a rename has to come through here too. A
    // change of icon alone does not.
    if (nameChanged || kindChanged) {
        const QString name = shownText(row.name);
        m_fader->setAccessibleName(QStringLiteral("Volume of ") + name);
        setPlainTip(m_fader, QStringLiteral("Volume of ") + name);
        m_pause->setVisible(hasPauseButton(row));
        m_pause->setMark(row.paused ? Mark::Play : Mark::Pause);
        m_pause->setToolTip(row.paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        m_pause->setAccessibleName((row.paused ? QStringLiteral("Resume ") : QStringLiteral("Pause ")) + name);
        m_skip->setVisible(hasSkipButton(row));
        m_skip->setAccessibleName(QStringLiteral("Skip ") + name);
        m_stop->setAccessibleName(QStringLiteral("Stop ") + name);
        // A loading row has nothing yet to pause or skip.
        m_pause->setEnabled(!isLoading(row));
        m_skip->setEnabled(!isLoading(row));
    }
}

void TransportStrip::frame(qint64 elapsedMs) {
    const float peak = m_readings.takePeak(m_row->key);
    // There is a single peak for the channel, so it serves as both levels.
    m_meter->show(peak, peak, elapsedMs);
    // isVisible is also false while a parent is hidden, so the spinner rests then.
    if (m_spinner->isVisible())
        m_spinner->step(elapsedMs);
    showTimes();
}

void TransportStrip::showTimes() {
    // A channel without a reading shows default times rather than those of the last read.
    m_times = m_readings.times(m_row->key).value_or(ChannelTimes{});
    const QString text = timeText(m_times);
    if (text != m_time->text())
        m_time->setText(text);
    // The bar is redrawn when its fill moves by a pixel's worth at most.
    const double fill = progressOf(m_times);
    // The new fill is measured against the one drawn, so small steps add up until they count: on
    // 140 px a difference of 0.003 is 0.42 px and waits, 0.004 is 0.56 px and is drawn. Reaching
    // or leaving exactly 0 is drawn however small the step, so no sliver stays behind after a
    // reset.
    if (std::abs(fill - m_progress->fill()) * std::max(1, m_progress->width()) >= 0.5 || (fill == 0) != (m_progress->fill() == 0))
        m_progress->set(fill, m_loop);
}

// None means that the focus is outside these four controls.
TransportStrip::Control TransportStrip::focusedControl() const {
    for (Control c : {Control::Fader, Control::Pause, Control::Skip, Control::Stop})
        if (control(c)->hasFocus())
            return c;
    return Control::None;
}

// Never null: None gives the stop button, as Stop does, so a caller to whom None matters must test
// for it first. The control returned may be hidden or disabled for the present row.
QWidget* TransportStrip::control(Control c) const {
    switch (c) {
    case Control::Fader:
        return m_fader;
    case Control::Pause:
        return m_pause;
    case Control::Skip:
        return m_skip;
    case Control::Stop:
    case Control::None:
        break;
    }
    return m_stop;
}

QString TransportStrip::titleText() const { return m_title->fullText(); }
QString TransportStrip::secondText() const { return m_second->fullText(); }
QString TransportStrip::timeShown() const { return m_time->text(); }
// The fill as drawn, which may trail the last read by less than half a pixel.
double TransportStrip::progressShown() const { return m_progress->fill(); }

} // namespace vorn
