/*
 * Builds a settings column that lists the open library's categories and turns what the user does
 * there into edits of its document. A handler passes edit() a function from the old document to a
 * new one, which goes to the slot's setLib. The subscription hands slot states to onSlot, which
 * brings the rows into line with the library, so a row's dot, count and stored name come from the
 * library and not from the handler. Rows are matched by category id from one state to the next.
 * ColourChoice serves both the rows and the line for a new category.
 */
#include "browser/categories_settings.h"
#include "shell/accessibility.h"

#include "browser/library_rows.h"
#include "library/library_basics.h"
#include "library/library_edits.h"
#include "desk/current_library.h"
#include "style/look.h"
#include "style/theme.h"
#include "util/texts.h"
#include "widgets/confirm_button.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

namespace {

// A round colour button that paints itself. It has no Q_OBJECT, so ColourChoice reaches it by
// static_cast; that holds because nothing but swatches is added to the choice's button group.
class Swatch : public QPushButton {
public:
    Swatch(const QString& colour, QWidget* parent) : QPushButton(parent), m_colour(colour) {
        setObjectName(QStringLiteral("colourSwatch"));
        setCheckable(true);
        setFixedSize(24, 24);
        setAccessibleName(colour);
        setToolTip(colour);
        setCursor(Qt::PointingHandCursor);
        // paintEvent draws the focus ring itself, and this property declares that.
        setProperty(kOwnFocusRingProperty, true);
    }
    const QString& colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(m_colour));
        p.drawEllipse(c, 8.75, 8.75);
        if (isChecked()) {
            p.setPen(QPen(tokenColor(Token::Ink), 1.5));
            // Without this the ring's ellipse would be filled with the swatch colour too, and the
            // disc would grow from radius 8.75 to 11.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 11, 11);
            // In the 24-pixel square, with its centre at (12, 12), the tick runs from (8, 12)
            // through (11, 15) to (16, 9).
            QPainterPath tick;
            tick.moveTo(c + QPointF(-4, 0));
            tick.lineTo(c + QPointF(-1, 3));
            tick.lineTo(c + QPointF(4, -3));
            // A fixed dark colour, because the tick lies on the palette colour and not on a
            // surface of the theme.
            p.setPen(QPen(QColor(QStringLiteral("#101010")), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
        // Painted last: its radius is close to that of the ring of a checked swatch, so on a
        // swatch that is both, the accent colour has to lie on top.
        if (hasFocus()) {
            p.setPen(QPen(tokenColor(Token::Accent), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 11.5, 11.5);
        }
    }

private:
    QString m_colour;
};

QPushButton* plusButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("categoryAdd"));
    b->setAccessibleName(text);
    b->setIcon(lineIconImage(LineIcon::Plus, 14, tokenColor(Token::Ink)));
    b->setCursor(Qt::PointingHandCursor);
    // The name field starts empty and textChanged comes only with a change, so the button has to
    // begin disabled.
    b->setEnabled(false);
    return b;
}

} // namespace

ColourChoice::ColourChoice(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colourChoice"));
    setAccessibleName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const QString& colour : vorn::palette()) {
        auto* s = new Swatch(colour, this);
        // A checkable push button would not present itself as one of several exclusive options, so
        // the role is set here.
        setAccessibleRole(s, QAccessible::RadioButton);
        m_group->addButton(s);
        row->addWidget(s);
    }
    row->addStretch(1);
    // Needs a palette that is not empty. From here one swatch is checked until setColour meets a
    // colour outside the palette.
    m_group->buttons().front()->setChecked(true);
    // buttonClicked comes from clicks and not from setChecked, so chosen reports the user's choice
    // alone. A click on the swatch already checked reports it again.
    connect(m_group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { Q_EMIT chosen(static_cast<Swatch*>(b)->colour()); });
}

// With no swatch checked, as after setColour with a colour off the palette, the answer is the
// first palette colour and not the colour that was set.
QString ColourChoice::colour() const {
    auto* b = m_group->checkedButton();
    return b ? static_cast<Swatch*>(b)->colour() : vorn::palette().front();
}

// Marks the swatch whose text equals the colour apart from case, so "#FFAA00" finds "#ffaa00". It
// emits nothing, which lets onSlot call it without starting another edit.
void ColourChoice::setColour(const QString& colour) {
    for (auto* b : m_group->buttons())
        if (static_cast<Swatch*>(b)->colour().compare(colour, Qt::CaseInsensitive) == 0) {
            b->setChecked(true);
            return;
        }
    // A colour off the palette: no swatch is marked.
    m_group->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, hence the switch to non-exclusive
    // around this loop.
    for (auto* b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

// The widgets of one category. The box owns the others as their Qt parent, so freeing a Row
// deletes no widget; onSlot deletes the box separately.
struct CategoriesSettings::Row {
    QWidget* box = nullptr;
    QLabel* dot = nullptr;
    QLineEdit* name = nullptr;
    QLabel* count = nullptr;
    ConfirmButton* remove = nullptr;
    ColourChoice* colour = nullptr;
    QString shownName; // the category's name in the library
    QString fieldText; // as the field shows it (cut, for a name of millions of characters)
};

CategoriesSettings::CategoriesSettings(CurrentLibrary& current, QWidget* parent)
    : QWidget(parent), m_current(current) {
    setObjectName(QStringLiteral("categoriesSettings"));
    // A column of the sheet, not its whole width.
    setMaximumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Categories"), this);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setFont(deskFont(15, 600));
    column->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("Your own groupings of tracks, apart from folders. A track joins one from its "
                                           "right-click menu in the library; the Category button there shows one at a "
                                           "time."),
                            this);
    text->setObjectName(QStringLiteral("settingsText"));
    text->setWordWrap(true);
    column->addWidget(text);
    m_closed = new QLabel(QStringLiteral("The library is not open."), this);
    m_closed->setObjectName(QStringLiteral("settingsText"));
    column->addWidget(m_closed);

    // Holds everything that needs a library, so onSlot can swap it against m_closed with a single
    // call for each.
    m_open = new QWidget(this);
    auto* open = new QVBoxLayout(m_open);
    open->setContentsMargins(0, 0, 0, 0);
    open->setSpacing(12);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(12);
    open->addLayout(m_rows);
    auto* addLine = new QHBoxLayout;
    m_newName = new QLineEdit(m_open);
    m_newName->setObjectName(QStringLiteral("newCategory"));
    m_newName->setPlaceholderText(QStringLiteral("New category"));
    m_newName->setAccessibleName(QStringLiteral("New category"));
    addLine->addWidget(m_newName, 1);
    m_add = plusButton(QStringLiteral("Add"), m_open);
    addLine->addWidget(m_add);
    open->addLayout(addLine);
    m_newColour = new ColourChoice(QStringLiteral("Colour of the new category"), m_open);
    open->addWidget(m_newColour);
    column->addWidget(m_open);
    column->addStretch(1);

    // A name of spaces alone keeps the button disabled. The Return key does not pass through the
    // button, so addCategory makes the same test again.
    connect(m_newName, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_add->setEnabled(!t.trimmed().isEmpty()); });
    connect(m_newName, &QLineEdit::returnPressed, this, &CategoriesSettings::addCategory);
    connect(m_add, &QPushButton::clicked, this, &CategoriesSettings::addCategory);

    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#settingsText { color: %1; } #categoryCount { color: %1; }"
                                 "#categoryAdd { background: %2; color: %3; border: none; border-radius: 6px;"
                                 " padding: 5px 10px; }"
                                 "#categoryAdd:disabled { color: %4; }")
                      .arg(c(Token::InkMuted), c(Token::Raised), c(Token::Ink), c(Token::InkFaint)));

    // Subscribed last, so that onSlot finds the widgets it touches already built.
    m_sub = m_current.subscribe([this](const LibrarySlot& slot) { onSlot(slot); });
}

// Ends the notifications before the members and child widgets go. It is defined here because
// destroying m_byId needs the complete Row type.
CategoriesSettings::~CategoriesSettings() { m_sub.reset(); }

// Does nothing while no library is open or the slot has no setLib. Callers capture their locals by
// reference, so the change has to run before this returns.
void CategoriesSettings::edit(const std::function<Doc(const Doc&)>& change) {
    const LibrarySlot& slot = m_current.state();
    if (slot.lib && slot.setLib)
        slot.setLib(change);
}

// Serves both the button and the Return key. The colour choice keeps its setting for the next
// category.
void CategoriesSettings::addCategory() {
    const QString name = m_newName->text().trimmed();
    if (name.isEmpty())
        return;
    const QString colour = m_newColour->colour();
    // Clearing fires textChanged, which disables the Add button again; the name was copied out
    // beforehand.
    m_newName->clear();
    edit([&](const Doc& doc) { return vorn::addCategory(doc, name, {}, colour); });
}

// Moves the Row of each category still present from m_byId to a new map and builds the ones that
// are new. With rows A, B, C and a library that now holds C, A, D, it reuses C and A, builds D,
// and finds B left over in m_byId to be removed.
void CategoriesSettings::onSlot(const LibrarySlot& slot) {
    m_closed->setVisible(!slot.lib);
    m_open->setVisible(bool(slot.lib));
    // The rows stay in m_byId, hidden with m_open, and are matched by id when a library comes
    // again.
    if (!slot.lib)
        return;
    const auto& categories = slot.lib->categories;
    // Rows are kept by id, so a field being edited keeps its text and focus.
    std::map<QString, std::unique_ptr<Row>> next;
    int position = 0;
    for (const auto& cat : *categories) {
        auto it = m_byId.find(cat->id);
        std::unique_ptr<Row> row;
        if (it != m_byId.end()) {
            row = std::move(it->second);
            // Taken out of the old map, so that what remains there after the loop is exactly the
            // set of rows to remove.
            m_byId.erase(it);
        } else {
            row = std::make_unique<Row>();
            row->box = new QWidget(m_open);
            auto* box = new QVBoxLayout(row->box);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(4);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            row->dot = new QLabel(row->box);
            row->dot->setFixedSize(10, 10);
            line->addWidget(row->dot);
            row->name = new QLineEdit(row->box);
            row->name->setObjectName(QStringLiteral("categoryName"));
            line->addWidget(row->name, 1);
            row->count = new QLabel(row->box);
            row->count->setObjectName(QStringLiteral("categoryCount"));
            line->addWidget(row->count);
            row->remove = new ConfirmButton(QStringLiteral("Remove category ") + shownText(cat->name),
                                            QStringLiteral("Remove this category? Its tracks stay."), row->box,
                                            QStringLiteral("Remove"));
            line->addWidget(row->remove);
            box->addLayout(line);
            row->colour = new ColourChoice(QStringLiteral("Colour of ") + shownText(cat->name), row->box);
            box->addWidget(row->colour);
            const QString id = cat->id;
            // The pointer stays good when the unique_ptr moves between maps, since the Row itself
            // does not move. The id is copied because the handlers outlive this pass of the loop.
            Row* raw = row.get();
            const auto rename = [this, raw, id] {
                // A field left as it was shown renames nothing: a cut name stays whole.
                if (raw->name->text() == raw->fieldText)
                    return;
                // The typed text is trimmed before the comparison: "Rain " for a category named
                // "Rain" makes no edit and puts the field back to "Rain". A blank field is put
                // back in the same way.
                const QString text = raw->name->text().trimmed();
                if (!text.isEmpty() && text != raw->shownName)
                    edit([&](const Doc& doc) { return updateCategory(doc, id, {.name = text}); });
                else
                    raw->name->setText(raw->fieldText);
            };
            connect(row->name, &QLineEdit::editingFinished, this, rename);
            connect(row->remove, &ConfirmButton::confirmed, this,
                    [this, id] { edit([&](const Doc& doc) { return deleteCategory(doc, id); }); });
            connect(row->colour, &ColourChoice::chosen, this, [this, id](const QString& colour) {
                edit([&](const Doc& doc) { return updateCategory(doc, id, {.color = colour}); });
            });
        }
        const QString name = shownText(cat->name);
        // Both names are refreshed even while the field has the focus. After a rename by Return
        // they hold the new name, so when editingFinished comes again on losing the focus, the
        // handler finds nothing to do.
        row->shownName = cat->name;
        row->fieldText = name;
        if (!row->name->hasFocus())
            row->name->setText(name);
        row->name->setAccessibleName(QStringLiteral("Name of category ") + name);
        row->remove->button()->setAccessibleName(QStringLiteral("Remove category ") + name);
        setPlainTip(row->remove->button(), QStringLiteral("Remove category ") + name);
        row->colour->setAccessibleName(QStringLiteral("Colour of ") + name);
        row->colour->setColour(cat->color);
        // Going through QColor puts a plain #rrggbb value into the style sheet whatever the stored
        // text is; text that is no colour gives #000000. A radius of 5 makes the 10-pixel label
        // round.
        row->dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(QColor(cat->color).name()));
        row->count->setText(countText(categoryTrackCount(*slot.lib, *cat), QStringLiteral("track")));
        // A box already in the layout is first taken from its old place, so kept rows end up in
        // the library's order as well.
        m_rows->insertWidget(position++, row->box);
        next.emplace(cat->id, std::move(row));
    }
    // Later: the remove button of a row being removed is still inside its own click.
    for (auto& gone : m_byId) {
        // Hidden at once, because deleteLater leaves the box in place until the event loop runs
        // again.
        gone.second->box->hide();
        gone.second->box->deleteLater();
    }
    // Frees the Rows left over. Their boxes were hidden before this, so a name field that loses
    // the focus by being hidden still finds its Row when the rename handler reads it.
    m_byId = std::move(next);
    m_shown = categories;
}

} // namespace vorn
