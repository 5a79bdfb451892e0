/*
 * Shows which output the player uses and how it is doing, and lets the user pick another device.
 * Two flows meet here: the device list is fetched asynchronously by list() and filled in by
 * showDevices(), while the driver, latency and warning lines come from the player's state through
 * follow(). A pick is written to the preferences and handed to the control; the list is always
 * rebuilt from the preference, not from what the box last showed. An empty device name stands for
 * the default output throughout.
 */
#include "settings/sound_output.h"

#include "style/look.h"
#include "style/theme.h"
#include "util/preferences.h"
#include "util/watch.h"
#include "widgets/choice_box.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

namespace {

// One decimal: 21.333 gives "21.3 ms".
QString ms(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" ms"); }

// A free function with parameters by value, so the coroutine keeps its own copies while it waits,
// even if the section is destroyed. The flag is checked after the wait and before done, which
// would otherwise run on a dead section.
QCoro::Task<> listInto(std::function<QCoro::Task<std::vector<OutputDevice>>()> devices, std::shared_ptr<bool> alive,
                       std::function<void(const std::vector<OutputDevice>&)> done) {
    const auto found = co_await devices();
    if (*alive)
        done(found);
}

} // namespace

// A driver name not known here is shown as it came.
QString driverText(const QString& driver) {
    if (driver == u"jack")
        return QStringLiteral("JACK");
    if (driver == u"portaudio")
        return QStringLiteral("PortAudio");
    if (driver == u"null")
        return QStringLiteral("None: the desk keeps time in silence");
    return driver;
}

QString latencyText(const OutputInfo& info) {
    return ms(info.latencyMs) + (info.highLatency ? QStringLiteral(" (larger buffer)") : QString());
}

QString renderText(const OutputInfo& info) {
    return ms(info.renderMaxUs / 1000.0) + QStringLiteral("; this minute's 99.9th percentile ")
           + ms(info.renderP999Us / 1000.0);
}

SoundOutputSection::SoundOutputSection(OutputControl control, Preferences& prefs, QWidget* parent)
    : QWidget(parent), m_control(std::move(control)), m_prefs(prefs) {
    setObjectName(QStringLiteral("soundOutput"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Sound output"), this);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setFont(deskFont(15, 600));
    column->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_list = new ChoiceBox(this);
    m_list->setAccessibleName(QStringLiteral("Output device"));
    m_list->setFocusPolicy(Qt::StrongFocus); // the wheel over it while scrolling the sheet changes nothing
    // Gives the box a usable entry before the first listing is back; showDevices() clears it and
    // adds it again.
    m_list->addItem(QStringLiteral("Default output"), QString());
    m_again = new QPushButton(QStringLiteral("Look again"), this);
    m_again->setObjectName(QStringLiteral("soundAgain"));
    m_again->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_list, 1);
    row->addWidget(m_again);
    column->addLayout(row);
    connect(m_again, &QPushButton::clicked, this, &SoundOutputSection::list);
    // activated comes only from the user's choice, so rebuilding the list in showDevices() neither
    // stores nor switches anything. What is stored is the item's data, the bare device name, not
    // the label that may carry the host API. The preference is saved even when there is no choose
    // function.
    connect(m_list, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString name = m_list->itemData(index).toString();
        m_prefs.set(QString::fromLatin1(kPrefOutputDevice), name);
        if (m_control.choose)
            m_control.choose(name);
    });

    m_warnings = new QVBoxLayout;
    m_warnings->setSpacing(4);
    column->addLayout(m_warnings);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int r = 0;
    // These labels are also the keys by which follow() and value() find a line, so a change here
    // has to be made there too.
    for (const char* label : {"Driver", "Device", "Rate", "Latency", "Underruns", "Longest render"}) {
        auto* name = new QLabel(QString::fromLatin1(label), this);
        name->setObjectName(QStringLiteral("soundLabel"));
        auto* value = new QLabel(this);
        value->setObjectName(QStringLiteral("soundValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(name, r, 0, Qt::AlignTop);
        grid->addWidget(value, r, 1);
        m_values.emplace_back(QString::fromLatin1(label), value);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, [this] { restyle(); });
    // Only the output part of the player's state is followed. Without a player the values stay
    // blank.
    if (m_control.player)
        m_sub = watch(*m_control.player, [](const PlayerState& s) { return s.output; },
                      [this](const OutputInfo& info) { follow(info); });
}

void SoundOutputSection::showEvent(QShowEvent* event) {
    list(); // each opening of the sheet looks at the devices again
    QWidget::showEvent(event);
}

// Tells a listing still under way not to call back into this section.
SoundOutputSection::~SoundOutputSection() { *m_alive = false; }

// Each request gets a number, and only the latest one's answer is shown: if the sheet is opened
// again while request 1 runs, request 2 starts, and a late answer to 1 is dropped. Without a
// devices function the list holds the default output and, if one was chosen, that device as not
// connected.
void SoundOutputSection::list() {
    if (!m_control.devices)
        return showDevices({});
    const std::uint64_t generation = ++m_listing;
    // Disabled before the call because the coroutine starts at once and may finish inside it;
    // showDevices() then enables the button again, and disabling it afterwards would leave it
    // stuck.
    m_again->setEnabled(false);
    listInto(m_control.devices, m_alive, [this, generation](const std::vector<OutputDevice>& found) {
        if (generation == m_listing)
            showDevices(found);
    });
}

// With "USB" stored and absent from the devices, the box gets an extra entry "USB (not connected)"
// whose data is still "USB", so the lookup at the end selects it. With nothing stored, the empty
// name matches the default entry.
void SoundOutputSection::showDevices(const std::vector<OutputDevice>& devices) {
    m_again->setEnabled(true);
    const QString chosen = m_prefs.get(QString::fromLatin1(kPrefOutputDevice)).value_or(QString());
    m_list->clear();
    m_list->addItem(QStringLiteral("Default output"), QString());
    bool listed = chosen.isEmpty();
    for (const auto& d : devices) {
        m_list->addItem(d.hostApi.isEmpty() ? d.name : QStringLiteral("%1 (%2)").arg(d.name, d.hostApi), d.name);
        listed = listed || d.name == chosen;
    }
    // A chosen device that is not there stays chosen, and says so.
    if (!listed)
        m_list->addItem(QStringLiteral("%1 (not connected)").arg(chosen), chosen);
    m_list->setCurrentIndex(std::max(0, m_list->findData(chosen)));
}

// Puts the text in the line with that label, and the label in front of it for screen readers, as
// in "Rate: 48000 Hz".
void SoundOutputSection::follow(const OutputInfo& info) {
    const auto set = [this](const char* label, const QString& text) {
        for (auto& [name, value] : m_values)
            if (name == QLatin1String(label)) {
                value->setText(text);
                value->setAccessibleName(QString::fromLatin1(label) + QStringLiteral(": ") + text);
            }
    };
    set("Driver", driverText(info.driver));
    set("Device", info.device.isEmpty() ? QStringLiteral("None") : info.device);
    set("Rate", info.rateHz > 0 ? QStringLiteral("%1 Hz").arg(info.rateHz) : QStringLiteral("None"));
    set("Latency", latencyText(info));
    set("Underruns", QString::number(info.underruns));
    set("Longest render", renderText(info));

    // takeAt only removes the item from the layout; the label is a child of the section and would
    // stay on screen if it were not deleted as well.
    while (QLayoutItem* item = m_warnings->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QStringList lines;
    // The lines are independent of each other, so from none to three can show at once, in this
    // order.
    if (!info.silentReason.isEmpty())
        lines << info.silentReason;
    if (!info.notice.isEmpty())
        lines << info.notice;
    if (!info.missingDevice.isEmpty())
        lines << QStringLiteral("\u201c%1\u201d is not connected; the default output plays.").arg(info.missingDevice);
    for (const QString& line : lines) {
        auto* l = new QLabel(line, this);
        l->setObjectName(QStringLiteral("soundWarning"));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        m_warnings->addWidget(l);
    }
}

// Returns the text as displayed, or an empty string for a label that is not in the grid.
QString SoundOutputSection::value(const QString& label) const {
    for (const auto& [name, v] : m_values)
        if (name == label)
            return v->text();
    return {};
}

// Read from the labels in the layout, so it gives the lines in the order they are shown.
QStringList SoundOutputSection::warnings() const {
    QStringList out;
    for (int i = 0; i < m_warnings->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(m_warnings->itemAt(i)->widget()))
            out << l->text();
    return out;
}

// Set on the section and matched by object name, so warning labels that follow() creates later
// take their colour without another call.
void SoundOutputSection::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#soundLabel { color: %1; } #soundValue { color: %2; } #soundWarning { color: %3; }"
                                 "#soundAgain { background: %4; color: %2; border: none; border-radius: 6px;"
                                 " padding: 5px 10px; } #soundAgain:disabled { color: %1; }")
                      .arg(c(Token::InkMuted), c(Token::Ink), c(Token::DangerSoft), c(Token::Raised)));
}

} // namespace vorn
