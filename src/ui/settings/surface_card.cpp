/*
 * Shows and edits one control surface: its name, MIDI port and lit velocity, its bindings as
 * painted rows, and a strip for capturing or learning a control and binding it to a command. State
 * comes in through present(), which refills the widgets from the document, while edits go out as
 * functions handed to the owner's change(). Each refill step compares with what it last showed,
 * and open popups and focused fields are left alone, so a refresh does not disturb someone halfway
 * through an edit. Signals are blocked or chosen so that refilling a widget does not count as a
 * user edit.
 */
#include "settings/surface_card.h"

#include "control/catalogue.h"
#include "control/command_keys.h"
#include "control/midi.h"
#include "library/library_edits.h"
#include "settings/control_surfaces.h"
#include "shell/accessibility.h"
#include "style/look.h"
#include "style/theme.h"
#include "util/texts.h"
#include "widgets/choice_box.h"
#include "widgets/confirm_button.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QIntValidator>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Also the width of the control field in the capture strip, so what is typed there has the same
// width as the control column of the rows.
constexpr int kControlPx = 112;
constexpr int kRowPx = 28;
constexpr int kGapPx = 6;

// One binding: its control in a 112 px column, "→", what it does and its
// problem, painted (a card may hold hundreds), and its unbind button.
class BindingRow : public QWidget {
public:
    // The members hold the shownText() forms, which are painted and spoken, while the tips are
    // built from the strings as passed in. The arrow and the problem go into the accessible name
    // because painted text is invisible to a screen reader.
    BindingRow(const QString& shown, const QString& description, const QString& problem, QWidget* parent)
        : QWidget(parent), m_shown(shownText(shown)), m_description(shownText(description)), m_problem(shownText(problem)) {
        setObjectName(QStringLiteral("surfaceRow"));
        setFixedHeight(kRowPx);
        setAccessibleName(m_shown + QStringLiteral(" \u2192 ") + m_description
                          + (m_problem.isEmpty() ? QString() : QStringLiteral(", ") + m_problem));
        m_unbind = new QPushButton(this);
        m_unbind->setObjectName(QStringLiteral("surfaceUnbind"));
        m_unbind->setFixedSize(24, 24);
        m_unbind->setIcon(lineIconImage(LineIcon::Cross, 14, tokenColor(Token::InkMuted)));
        m_unbind->setAccessibleName(QStringLiteral("Unbind ") + m_shown);
        setPlainTip(m_unbind, QStringLiteral("Unbind ") + shown);
        if (!m_problem.isEmpty())
            m_unbind->setAccessibleDescription(m_problem);
        m_unbind->setCursor(Qt::PointingHandCursor);
        setPlainTip(this, shown + QStringLiteral(" \u2192 ") + description);
    }
    QPushButton* unbind() const { return m_unbind; }
    QSize sizeHint() const override { return {kControlPx + 200, kRowPx}; }
    QSize minimumSizeHint() const override { return {kControlPx + 60, kRowPx}; }

protected:
    // The button is in no layout, so it is placed by hand at the right edge on each resize; in a
    // 28 px row its 24 px height leaves 2 px above and below.
    void resizeEvent(QResizeEvent*) override { m_unbind->move(width() - m_unbind->width(), (height() - m_unbind->height()) / 2); }
    // Lays the texts out from left to right, each starting where the last one ended and stopping
    // short of the button. In a row 300 px wide, text ends at 270; with an arrow 14 px wide the
    // description starts at 112 + 6 + 14 + 6 = 138, which leaves 132 px of room.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int textRight = width() - m_unbind->width() - kGapPx;
        QFont strong = deskFont(13, 500);
        p.setFont(strong);
        p.setPen(tokenColor(Token::Ink));
        const QFontMetrics fm(strong);
        p.drawText(QRect(0, 0, kControlPx, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   elidedLine(fm, m_shown, kControlPx));
        QFont plain = deskFont(14);
        p.setFont(plain);
        const QFontMetrics pm(plain);
        int x = kControlPx + kGapPx;
        p.setPen(tokenColor(Token::InkMuted));
        const QString arrow = QStringLiteral("\u2192");
        p.drawText(QRect(x, 0, pm.horizontalAdvance(arrow), height()), Qt::AlignVCenter, arrow);
        x += pm.horizontalAdvance(arrow) + kGapPx;
        const int room = std::max(0, textRight - x);
        // With a problem to show, the description may take at most half the room, so a long
        // description cannot push the problem out: 66 px of the 132 above.
        const int descriptionRoom = m_problem.isEmpty() ? room : room / 2;
        p.setPen(tokenColor(Token::InkSoft));
        const QString description = elidedLine(pm, m_description, descriptionRoom);
        p.drawText(QRect(x, 0, descriptionRoom, height()), Qt::AlignVCenter, description);
        if (!m_problem.isEmpty()) {
            // The problem starts after the description's real width, not after its allowance, so a
            // short description leaves it more space. At the full 66 px it starts at 138 + 66 + 6
            // = 210 and has 60 px left.
            const int px = x + std::min(descriptionRoom, pm.horizontalAdvance(description)) + kGapPx;
            p.setPen(tokenColor(Token::DangerSoft));
            p.drawText(QRect(px, 0, std::max(0, textRight - px), height()), Qt::AlignVCenter,
                       elidedLine(pm, m_problem, std::max(0, textRight - px)));
        }
    }

private:
    QString m_shown;
    QString m_description;
    QString m_problem;
    QPushButton* m_unbind = nullptr;
};
constexpr int kCommandPx = 160;
constexpr int kLitPx = 56;
const QString kMasterKey = QStringLiteral("master.set");

bool isMidi(const QString& kind) { return kind == u"midi"; }
bool isHotkeys(const QString& kind) { return kind == u"hotkeys"; }

// Plain text format keeps a message that quotes names from being read as rich text. The label
// starts hidden, and present() shows it when there is something to say.
QLabel* dangerLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("surfaceProblem"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// Checked before a box is refilled or moved, since changing the items or the current one under an
// open popup would shift the list while the user is choosing from it.
bool popupOpen(const QComboBox* box) { return box->view() && box->view()->isVisible(); }

} // namespace

// Builds the widgets once, whatever the kind of surface; present() later shows the ones that suit
// it and fills them. The object names are what styleSheet() selects on, so the two must be changed
// together.
SurfaceCard::SurfaceCard(ControlSurfacesSettings& owner, const QString& surfaceId, QWidget* parent)
    : QFrame(parent), m_owner(owner), m_id(surfaceId) {
    setObjectName(QStringLiteral("surfaceCard"));
    setMinimumWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_symbol = new LineIconView(LineIcon::Keyboard, 18, this);
    head->addWidget(m_symbol);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("surfaceName"));
    head->addWidget(m_name, 1);
    m_remove = new ConfirmButton(QStringLiteral("Remove surface "), QStringLiteral("Remove this surface and its bindings?"),
                                 this, QStringLiteral("Remove"));
    head->addWidget(m_remove);
    column->addLayout(head);

    m_midiRow = new QWidget(this);
    auto* midi = new QHBoxLayout(m_midiRow);
    midi->setContentsMargins(0, 0, 0, 0);
    midi->setSpacing(6);
    m_port = new ChoiceBox(m_midiRow);
    m_port->setObjectName(QStringLiteral("surfacePort"));
    // With this policy the width follows the minimum contents length set below, so one long port
    // name cannot widen the card.
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_port->setMinimumContentsLength(12);
    midi->addWidget(m_port, 1);
    m_refresh = new QPushButton(m_midiRow);
    m_refresh->setObjectName(QStringLiteral("surfaceRefresh"));
    m_refresh->setFixedSize(28, 28);
    m_refresh->setAccessibleName(QStringLiteral("Refresh ports"));
    m_refresh->setToolTip(QStringLiteral("Look for MIDI devices again"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    midi->addWidget(m_refresh);
    auto* litLabel = new QLabel(QStringLiteral("Lit"), m_midiRow);
    litLabel->setObjectName(QStringLiteral("surfaceMuted"));
    midi->addWidget(litLabel);
    m_lit = new QLineEdit(QStringLiteral("127"), m_midiRow);
    m_lit->setObjectName(QStringLiteral("surfaceLit"));
    // The validator still lets unfinished input through, such as an empty field or 200, which has
    // as many digits as 127; the textEdited handler below therefore checks the range itself.
    m_lit->setValidator(new QIntValidator(1, 127, m_lit));
    m_lit->setMaxLength(3);
    m_lit->setFixedWidth(kLitPx);
    m_lit->setToolTip(QStringLiteral("The velocity that lights a pad on this controller (a colour, on many)"));
    litLabel->setBuddy(m_lit);
    midi->addWidget(m_lit);
    column->addWidget(m_midiRow);

    m_problem = dangerLabel(this);
    column->addWidget(m_problem);

    m_empty = new QLabel(QStringLiteral("Nothing bound yet."), this);
    m_empty->setObjectName(QStringLiteral("surfaceMuted"));
    column->addWidget(m_empty);
    // An inner layout for the binding rows alone, so fillRows() can use a row's index as its
    // layout position without counting the widgets around it.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(2);
    column->addLayout(m_rowsLayout);

    m_captureRow = new QWidget(this);
    auto* capture = new QHBoxLayout(m_captureRow);
    capture->setContentsMargins(0, 4, 0, 0);
    capture->setSpacing(6);
    m_control = new QLineEdit(m_captureRow);
    m_control->setObjectName(QStringLiteral("surfaceControl"));
    m_control->setFixedWidth(kControlPx);
    capture->addWidget(m_control);
    m_capture = new KeyCaptureButton(m_captureRow);
    capture->addWidget(m_capture);
    m_learn = new QPushButton(QStringLiteral("Learn"), m_captureRow);
    m_learn->setObjectName(QStringLiteral("surfaceLearn"));
    m_learn->setCheckable(true);
    m_learn->setToolTip(QStringLiteral("Then press the pad or move the fader on the controller"));
    m_learn->setCursor(Qt::PointingHandCursor);
    capture->addWidget(m_learn);
    m_command = new ChoiceBox(m_captureRow);
    m_command->setObjectName(QStringLiteral("surfaceCommand"));
    m_command->setMinimumWidth(kCommandPx);
    m_command->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_command->setMinimumContentsLength(14);
    capture->addWidget(m_command, 1);
    m_bind = new QPushButton(QStringLiteral("Bind"), m_captureRow);
    m_bind->setObjectName(QStringLiteral("surfaceBind"));
    m_bind->setEnabled(false);
    m_bind->setCursor(Qt::PointingHandCursor);
    capture->addWidget(m_bind);
    column->addWidget(m_captureRow);

    connect(m_name, &QLineEdit::editingFinished, this, &SurfaceCard::rename);
    connect(m_remove, &ConfirmButton::confirmed, this, [this] {
        // The id is copied into the edit, so the edit does not reach back into this card, which
        // stands for the surface being deleted.
        const QString id = m_id;
        m_owner.change(id, [id](const Doc& doc) { return deleteSurface(doc, id); }, true);
    });
    // activated comes only from a choice by the user, so selecting the saved port in fillPorts()
    // does not write it back. Choosing the port that is already saved changes nothing.
    connect(m_port, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_port->itemData(index);
        // "No port" carries a null QVariant, which becomes nullopt here; the other items carry the
        // raw port name, not the text shown.
        const std::optional<QString> port = data.isNull() ? std::nullopt : std::optional<QString>(data.toString());
        if (port == m_savedPort)
            return;
        const QString id = m_id;
        // The edit captures locals by reference, here and in the other handlers that do so, so it
        // may only run before change() returns. An edit that is kept for later must capture
        // copies.
        m_owner.change(id, [&](const Doc& doc) { return updateSurface(doc, id, {.port = port}); });
    });
    connect(m_refresh, &QPushButton::clicked, &m_owner, &ControlSurfacesSettings::refreshPorts);
    // textEdited is not emitted by setText(), so present() can write the saved value without
    // causing an edit. Each valid step of typing is taken at once: typing 100 into an empty field
    // when 127 is saved sends 1, then 10, then 100.
    connect(m_lit, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool whole = false;
        const int value = text.toInt(&whole);
        if (!whole || value < 1 || value > 127 || value == m_savedLit)
            return; // not a velocity: not taken
        // Recorded before the change goes out, so the same number typed again is dropped by the
        // test above.
        m_savedLit = value;
        const QString id = m_id;
        m_owner.change(id, [&](const Doc& doc) { return updateSurface(doc, id, {.lit = value}); });
    });
    // textChanged, unlike textEdited, also fires on setText(), which is how a captured key or a
    // learned press updates the Bind button.
    connect(m_control, &QLineEdit::textChanged, this, &SurfaceCard::refreshBind);
    connect(m_control, &QLineEdit::returnPressed, this, [this] {
        // Enter obeys the same condition as the button, so an incomplete binding is not sent from
        // the keyboard.
        if (m_bind->isEnabled())
            bind();
    });
    connect(m_command, &QComboBox::currentIndexChanged, this, &SurfaceCard::refreshBind);
    connect(m_bind, &QPushButton::clicked, this, &SurfaceCard::bind);
    connect(m_capture, &KeyCaptureButton::captured, this, [this](const QString& accelerator) {
        m_control->setText(accelerator);
    });
    connect(m_learn, &QPushButton::toggled, this, &SurfaceCard::setLearning);
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &SurfaceCard::restyle);
}

// Icons are drawn in a fixed colour, so they have to be made again when the theme changes; the
// constructor calls this once to make the first ones.
void SurfaceCard::restyle() {
    m_symbol->setColor(tokenColor(Token::InkSoft));
    m_refresh->setIcon(lineIconImage(LineIcon::Refresh, 16, tokenColor(Token::InkSoft)));
}

// Colours are read from the current theme at the moment of the call, so the text has to be asked
// for again after a theme change. The arguments are numbered by position: %5 (Raised) is used for
// both the button background and the hover background, so a colour added in the middle renumbers
// those after it.
QString SurfaceCard::styleSheet() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    return QStringLiteral("#surfaceCard { background: %1; border: 1px solid %2; border-radius: 10px; }"
                          "#surfaceMuted, #surfaceArrow { color: %3; }"
                          "#surfaceProblem { color: %4; }"
                          "#surfaceBind, #surfaceLearn, #surfaceCapture { background: %5; color: %6; border: none;"
                          " border-radius: 6px; padding: 4px 10px; }"
                          "#surfaceBind:disabled { color: %7; }"
                          "#surfaceLearn:checked, #surfaceCapture:focus { background: %8; color: %9; }"
                          "#surfaceUnbind, #surfaceRefresh { background: transparent; border: none; border-radius: 6px; }"
                          "#surfaceUnbind:hover, #surfaceRefresh:hover { background: %5; }")
        .arg(c(Token::Panel), c(Token::Line), c(Token::InkMuted), c(Token::DangerSoft), c(Token::Raised), c(Token::Ink),
             c(Token::InkFaint), c(Token::Accent), c(Token::Night));
}

QString SurfaceCard::shownControl(const QString& control) const {
    return isMidi(m_kind) ? control::controlName(control) : control;
}

// Brings the whole card in line with the given surface and may be called repeatedly. m_kind is set
// first because shownControl(), fillRows() and fillCommands() depend on it, and refreshBind()
// comes last because it reads the command box that fillCommands() may have rebuilt.
void SurfaceCard::present(const Surface& surface, const LibraryDocument& lib, const std::vector<control::Problem>& problems,
                       const QStringList& ports) {
    const bool kindChanged = surface.kind != m_kind;
    m_kind = surface.kind;
    if (kindChanged) {
        m_symbol->setIcon(isMidi(m_kind) ? LineIcon::Faders : LineIcon::Keyboard);
        m_symbol->setVisible(isMidi(m_kind) || isHotkeys(m_kind));
        m_midiRow->setVisible(isMidi(m_kind));
        m_captureRow->setVisible(isMidi(m_kind) || isHotkeys(m_kind));
        m_capture->setVisible(isHotkeys(m_kind));
        m_learn->setVisible(isMidi(m_kind));
        m_control->setPlaceholderText(isMidi(m_kind) ? QStringLiteral("note:36 or cc:7") : QStringLiteral("Ctrl+Shift+1"));
        // The Learn button is hidden for other kinds, so a wait still running would have no
        // visible way to be stopped.
        if (!isMidi(m_kind))
            setLearning(false);
    }
    m_capture->setSuspender(m_owner.suspender());

    // The name, and the spoken labels that carry it.
    const QString name = shownText(surface.name);
    m_shownName = surface.name;
    // Kept as the text the field was given, which may differ from the full name; rename() compares
    // against it to tell an edit from an untouched field.
    m_fieldName = fieldText(*m_name, surface.name);
    // While the field has focus its text is left alone, so a refresh caused by something else does
    // not wipe out what is being typed.
    if (!m_name->hasFocus())
        m_name->setText(m_fieldName);
    setPlainTip(m_name, surface.name);
    m_name->setAccessibleName(QStringLiteral("Name of surface ") + name);
    m_remove->button()->setAccessibleName(QStringLiteral("Remove surface ") + name);
    setPlainTip(m_remove->button(), QStringLiteral("Remove surface ") + name);
    m_port->setAccessibleName(QStringLiteral("Port of ") + name);
    m_lit->setAccessibleName(QStringLiteral("Lit velocity of ") + name);
    m_control->setAccessibleName(QStringLiteral("Control for ") + name);
    m_command->setAccessibleName(QStringLiteral("Command for ") + name);
    setAccessibleName(name);

    if (isMidi(m_kind)) {
        fillPorts(surface, ports);
        m_savedLit = control::litOf(surface);
        if (!m_lit->hasFocus())
            m_lit->setText(QString::number(m_savedLit));
    }
    QString problem;
    // Only a problem tied to neither a control nor a kind is shown here, and the first one wins.
    // Problems that name a control go to their rows in fillRows().
    for (const auto& p : problems)
        if (p.surfaceId == surface.id && !p.control && !p.kind) {
            problem = p.message;
            break;
        }
    m_problem->setText(shownText(problem));
    m_problem->setVisible(!problem.isEmpty());
    fillRows(surface, lib, problems);
    fillCommands();
    // fillCommands() blocks the box's signals while it rebuilds, so the Bind button has to be
    // brought up to date by hand.
    refreshBind();
}

// Offers "No port", then the ports present. A saved port that is not among them is put first and
// marked: with X saved and ports A and B, the items are "No port", "X (not found)", "A", "B".
// Without that entry the box could not show what is saved.
void SurfaceCard::fillPorts(const Surface& surface, const QStringList& ports) {
    // An empty port name counts as no port, so both forms select the first item.
    m_savedPort = surface.port && !surface.port->isEmpty() ? surface.port : std::nullopt;
    QStringList choices = ports;
    const bool missing = m_savedPort && !ports.contains(*m_savedPort);
    if (missing)
        choices.prepend(*m_savedPort);
    // While the popup is open nothing is rebuilt and m_shownPorts keeps its old value, so the next
    // call after it closes still sees the difference.
    if (!popupOpen(m_port) && (choices != m_shownPorts || m_port->count() == 0)) {
        const QSignalBlocker block(m_port);
        m_port->clear();
        m_port->addItem(QStringLiteral("No port"), QVariant());
        for (qsizetype i = 0; i < choices.size(); ++i) {
            const bool notFound = missing && i == 0;
            const QString shown = shownText(choices[i]) + (notFound ? QStringLiteral(" (not found)") : QString());
            m_port->addItem(shown, choices[i]);
            // Item 0 is "No port", so choice i sits at i + 1.
            m_port->setItemData(int(i) + 1, tooltipText(shown), Qt::ToolTipRole);
        }
        m_shownPorts = choices;
    }
    // Looked up by the raw name held as item data, since the shown text may be altered or marked.
    // The result is -1 when the list was not rebuilt and lacks the port, and the selection then
    // stays as it is.
    const int index = m_savedPort ? m_port->findData(*m_savedPort) : 0;
    if (!popupOpen(m_port) && index >= 0 && index != m_port->currentIndex()) {
        const QSignalBlocker block(m_port);
        m_port->setCurrentIndex(index);
    }
}

// Rebuilds the command box in two steps: flat lists of keys and texts, then a model made from them
// only if they differ from those shown. It returns before recording anything while the popup is
// open, so a new catalogue is picked up by a later call.
void SurfaceCard::fillCommands() {
    if (popupOpen(m_command))
        return;
    const auto catalogue = m_owner.catalogue();
    if (catalogue == m_shownCatalogue && m_kind == m_shownCatalogueKind)
        return;
    m_shownCatalogue = catalogue;
    m_shownCatalogueKind = m_kind;
    QStringList keys{QString()};
    QStringList texts{QStringLiteral("Command\u2026")};
    QString group;
    const auto& items = *catalogue;
    // Groups stand in the order in which they first appear, even if their items are scattered:
    // items of groups A, B, A give A with two members, then B with one. The members are pointers
    // into the catalogue and are used only within this call.
    std::vector<std::pair<QString, std::vector<const control::CatalogueItem*>>> groups;
    for (const auto& item : items) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == item.group; });
        if (it == groups.end()) {
            groups.emplace_back(item.group, std::vector<const control::CatalogueItem*>{});
            it = std::prev(groups.end());
        }
        it->second.push_back(&item);
    }
    for (const auto& [name, members] : groups) {
        // The leading line break is the mark by which the model loop below tells a heading from a
        // command.
        keys << QStringLiteral("\n") + name; // a heading, never a key
        texts << name;
        for (const auto* item : members) {
            keys << item->key;
            texts << shownText(item->label);
        }
    }
    if (isMidi(m_kind)) {
        keys << QStringLiteral("\nFaders") << kMasterKey;
        texts << QStringLiteral("Faders") << QStringLiteral("Master volume");
    }
    // A new catalogue with the same content ends here, which spares the box a new model.
    if (keys == m_shownCommandKeys && texts == m_shownCommandTexts)
        return;
    // The choice is remembered by key, not by index, because groups and commands may have moved in
    // the new list.
    const QString chosen = m_command->currentData().toString();
    const QSignalBlocker block(m_command);
    auto* model = new QStandardItemModel(m_command);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto* item = new QStandardItem(texts[i]);
        if (keys[i].startsWith(u'\n')) {
            // Without flags the heading can be neither selected nor enabled. It also gets no key
            // as data, so findData() cannot land on it.
            item->setFlags(Qt::NoItemFlags); // a group's name
            QFont bold = item->font();
            bold.setWeight(QFont::DemiBold);
            item->setFont(bold);
        } else {
            item->setData(keys[i], Qt::UserRole);
            item->setData(tooltipText(texts[i]), Qt::ToolTipRole);
        }
        model->appendRow(item);
    }
    m_command->setModel(model);
    // If nothing was chosen, or the chosen command is gone, the box goes back to item 0, the
    // "Command…" prompt, whose key is empty and keeps Bind disabled.
    const int again = chosen.isEmpty() ? -1 : m_command->findData(chosen);
    m_command->setCurrentIndex(again >= 0 ? again : 0);
    m_shownCommandKeys = keys;
    m_shownCommandTexts = texts;
}

// Works out what each row should say, reuses old rows that already say it, makes the rest, drops
// what is left over, and then restores layout order, Tab order and focus. Widgets survive where
// possible, so one changed binding does not rebuild a card of hundreds.
void SurfaceCard::fillRows(const Surface& surface, const LibraryDocument& lib,
                           const std::vector<control::Problem>& problems) {
    // What a row shows comes from the bindings, the names they point to and
    // the problems of this surface: nothing to do while all three are the same.
    std::vector<control::Problem> mine;
    for (const auto& p : problems)
        if (p.surfaceId == surface.id && p.control)
            mine.push_back(p);
    RowInputs inputs{surface.bindings, lib.scenes, lib.playlists, lib.board, std::move(mine), m_kind};
    // A pending focus target forces the full pass even when the inputs are unchanged, because the
    // focus is moved at the end of it.
    if (m_rowInputs && *m_rowInputs == inputs && !m_focusRowAfter) {
        m_empty->setVisible(m_rows.empty());
        return;
    }
    struct Wanted {
        QString control;
        QString shown;
        QString description;
        QString problem;
    };
    std::vector<Wanted> wanted;
    for (const auto& b : *surface.bindings) {
        Wanted w{b->control, shownControl(b->control), control::describeBinding(lib, *b), {}};
        // A row has space for one message, so the first problem of its control is the one shown.
        for (const auto& p : inputs.problems)
            if (p.control == b->control) {
                w.problem = p.message;
                break;
            }
        wanted.push_back(std::move(w));
    }
    // inputs is emptied by this move, so its problems must be read before it, as the loop above
    // does.
    m_rowInputs = std::move(inputs);
    // This text decides whether a row can be reused, so anything new that a row displays has to be
    // added to it. The line break before the problem stays even when there is none; rowTexts()
    // trims it.
    const auto textOf = [](const Wanted& w) { return w.shown + QStringLiteral(" \u2192 ") + w.description + u'\n' + w.problem; };
    m_empty->setVisible(wanted.empty());
    // Asked before old rows are hidden, since hiding a focused button takes the focus away from
    // it.
    const bool focusInRows = std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.unbind->hasFocus(); });

    // Rows that show the same are kept; the others are made anew.
    std::vector<Row> old = std::move(m_rows);
    m_rows.clear();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        const QString text = textOf(w);
        // Both control and text must match: the click handler is tied to the control, and two
        // controls could be shown alike. A null box marks a row already taken, so each old row is
        // reused at most once.
        const auto reuse = std::find_if(old.begin(), old.end(), [&](const Row& r) { return r.box && r.control == w.control && r.text == text; });
        if (reuse != old.end()) {
            m_rows.push_back(std::move(*reuse));
            reuse->box = nullptr;
            continue;
        }
        Row row;
        row.control = w.control;
        row.text = text;
        auto* box = new BindingRow(w.shown, w.description, w.problem, this);
        row.box = box;
        row.unbind = box->unbind();
        const QString bound = w.control;
        connect(row.unbind, &QPushButton::clicked, this, [this, bound] { unbind(bound); });
        m_rows.push_back(std::move(row));
    }
    for (auto& r : old) {
        if (!r.box)
            continue;
        // Hidden at once because the deletion waits for the event loop; until then the row would
        // still be seen and take up space.
        r.box->hide();
        r.box->deleteLater(); // a row's button may be inside its own click
    }
    // The rows in their order, in the layout and for Tab.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Taken out first, since a reused row is already in the layout, perhaps at another index.
        // Inserting at i also keeps dropped rows that await deletion behind the current ones.
        m_rowsLayout->removeWidget(m_rows[i].box);
        m_rowsLayout->insertWidget(int(i), m_rows[i].box);
        m_rows[i].box->show();
        if (i > 0)
            setTabOrder(m_rows[i - 1].unbind, m_rows[i].unbind);
    }
    // Rows made now stand last in the window's Tab chain: put the card's
    // controls back in reading order.
    const auto order = focusOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The focus after an unbind: the next row's button, or the control field.
    if (m_focusRowAfter || focusInRows) {
        // The index was taken before the removal, so it now points at the row that followed. With
        // three rows, unbinding index 1 focuses the former third row; unbinding index 2 finds only
        // two rows left and goes to the control field.
        const int at = m_focusRowAfter.value_or(0);
        if (at < int(m_rows.size()))
            m_rows[std::size_t(at)].unbind->setFocus(Qt::TabFocusReason);
        else if (m_captureRow->isVisible())
            m_control->setFocus(Qt::TabFocusReason);
    }
    m_focusRowAfter.reset();
}

// Runs on Enter and again when the field loses focus. Blank text, or text that trims to the
// current name, puts the shown name back instead of making an edit.
void SurfaceCard::rename() {
    // A field left as it was shown renames nothing: a cut name stays whole.
    if (m_name->text() == m_fieldName)
        return;
    const QString text = m_name->text().trimmed();
    if (text.isEmpty() || text == m_shownName) {
        m_name->setText(m_fieldName);
        return;
    }
    const QString id = m_id;
    m_owner.change(id, [&](const Doc& doc) { return updateSurface(doc, id, {.name = text}); });
}

// Bind needs a control text that is not blank and a command that can be read; the prompt's empty
// key fails the second test.
void SurfaceCard::refreshBind() {
    const QString key = m_command->currentData(Qt::UserRole).toString();
    const bool readable = !key.isEmpty() && (key == kMasterKey || control::parseCommandKey(key));
    m_bind->setEnabled(!m_control->text().trimmed().isEmpty() && readable);
}

// Key and text are read before the fields are cleared, since the edit uses them afterwards.
// Clearing also disables Bind through refreshBind(), and the focus goes back to the control field,
// ready for the next binding.
void SurfaceCard::bind() {
    const QString key = m_command->currentData(Qt::UserRole).toString();
    const auto binding = control::parseCommandKey(key);
    const QString text = m_control->text().trimmed();
    if (!binding || text.isEmpty())
        return;
    const QString id = m_id;
    m_control->clear();
    m_command->setCurrentIndex(0);
    m_control->setFocus(Qt::OtherFocusReason);
    m_owner.change(id, [&](const Doc& doc) {
        return bindControl(doc, id, text, binding->command, binding->args);
    });
}

void SurfaceCard::unbind(const QString& control) {
    const QString id = m_id;
    // The row's place is noted before the edit goes out, for fillRows() to move the focus when the
    // shorter list arrives. A control without a row gives the row count as its index.
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.control == control; });
    m_focusRowAfter = int(at - m_rows.begin());
    m_owner.change(id, [&](const Doc& doc) { return unbindControl(doc, id, control); });
}

// Called both by the button's toggle and from code, so it sets the button to match the state. The
// start time doubles as the flag: m_learnSince holds a value exactly while the card is waiting.
void SurfaceCard::setLearning(bool on) {
    if (on && !isMidi(m_kind))
        on = false;
    if (on)
        m_learnSince = m_owner.now();
    else
        m_learnSince.reset();
    if (m_learn->isChecked() != on) {
        // Without the blocker, setChecked() would emit toggled and call this method again from
        // within itself.
        const QSignalBlocker block(m_learn);
        m_learn->setChecked(on);
    }
    m_learn->setText(on ? QStringLiteral("Waiting\u2026") : QStringLiteral("Learn"));
}

// Takes a press only for this surface and only if it is not older than the click on Learn; if
// learning began at 500, a press at 480 is ignored and one at 500 is taken. The first one taken
// ends the wait, so later movements do not overwrite the field.
void SurfaceCard::takePress(const control::LastPress& press) {
    if (!m_learnSince || press.surfaceId != m_id || press.at < *m_learnSince)
        return;
    m_control->setText(press.control);
    setLearning(false);
}

// The reading order of the card, with the rows' unbind buttons between the lit field and the
// capture strip. Controls hidden for this kind of surface are listed too, as Tab passes over
// hidden widgets; fillRows() uses this list to chain them.
std::vector<QWidget*> SurfaceCard::focusOrder() const {
    std::vector<QWidget*> order{m_name, m_remove->button(), m_remove->verbButton(), m_remove->cancelButton(),
                                m_port, m_refresh, m_lit};
    for (const auto& r : m_rows)
        order.push_back(r.unbind);
    for (QWidget* w : std::initializer_list<QWidget*>{m_control, m_capture, m_learn, m_command, m_bind})
        order.push_back(w);
    return order;
}

QStringList SurfaceCard::rowTexts() const {
    QStringList out;
    for (const auto& r : m_rows)
        out << r.text.trimmed();
    return out;
}

std::vector<QPushButton*> SurfaceCard::unbindButtons() const {
    std::vector<QPushButton*> out;
    for (const auto& r : m_rows)
        out.push_back(r.unbind);
    return out;
}

} // namespace vorn
