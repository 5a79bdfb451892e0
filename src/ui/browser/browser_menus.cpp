// The browser's three menus: the category menu under the Category button,
// a folder's menu and a track's menu at the pointer (or at the row, from
// the keyboard).

#include "browser/browser_widgets.h"
#include "browser/library_browser.h"
#include "library/library_basics.h"
#include "library/library_edits.h"
#include "library/library_store.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/line_icons.h"
#include "util/texts.h"
#include "widgets/popup_menu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

namespace {

QString plainLine(const QString& text) { return shownLine(text, 300); }

} // namespace

// Works as a toggle: a press while a menu is open only closes it.
void LibraryBrowser::openCategoryMenu() {
    if (m_menu && m_menu->isOpen()) {
        m_menu->close();
        return;
    }
    if (!m_lib)
        return;
    auto* menu = new PopupMenu(window(), QStringLiteral("Categories"), 260);
    m_menu = menu;
    menu->addHeading(QStringLiteral("Show"));
    auto* all = menu->addItem(QStringLiteral("All tracks"), {}, PopupMenuItem::Kind::Radio);
    // An empty m_category stands for all tracks, which is also why the click below passes an empty
    // id.
    all->setChecked(m_category.isEmpty());
    connect(all, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        chooseCategory({});
    });
    if (m_lib->categories->empty())
        menu->addNote(QStringLiteral("No categories yet."));
    for (const auto& c : *m_lib->categories) {
        auto* item = menu->addItem(plainLine(c->name), {}, PopupMenuItem::Kind::Radio);
        item->setAccessibleName(shownText(c->name));
        item->setChecked(c->id == m_category);
        item->setDot(QColor(c->color));
        // Counted when the menu is built; the number does not follow later changes while the menu
        // is open.
        item->setTrailing(QString::number(categoryTrackCount(*m_lib, *c)));
        // The id is copied because the click comes long after this loop and its reference are
        // gone.
        const QString id = c->id;
        connect(item, &QPushButton::clicked, this, [this, menu, id] {
            menu->close();
            chooseCategory(id);
        });
    }
    menu->addSeparator();
    auto* settings = menu->addItem(QStringLiteral("Set up categories in Settings"),
                                   lineIconImage(LineIcon::Settings, 16, tokenColor(Token::InkMuted)));
    connect(settings, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        Q_EMIT settingsRequested();
    });
    connect(menu, &PopupMenu::closed, this, &LibraryBrowser::menuClosed);
    // Keeps the button in its raised colour while the pointer is on the menu and no longer over
    // the button.
    m_categoryButton->setOpen(true);
    menu->openUnder(m_categoryButton);
}

// The index comes from the list, so the row is checked first: an index without a row, or a row
// that is not a folder, opens nothing.
void LibraryBrowser::openFolderMenu(int index, QPoint at) {
    const BrowserRow* row = m_model->row(index);
    if (!row || row->kind != BrowserRow::Kind::Folder || !m_lib)
        return;
    // Closed before m_menu is pointed at the new menu; afterwards nothing here would lead to the
    // old one.
    if (m_menu)
        m_menu->close();
    // Holds the root itself, and the handlers below copy its id, so none of them relies on the row
    // pointer, which belongs to the model and may not outlive a change of the list.
    const Ptr<Root> root = row->root;
    auto* menu = new PopupMenu(window(), QStringLiteral("Menu for ") + folderName(root->path), 280);
    m_menu = menu;
    m_look.menuKey = rowKey(*row);
    // The list does not know that m_look changed, so it has to be told to paint the row again.
    m_list->viewport()->update();
    menu->addHeading(plainLine(root->path));
    auto* rescan = menu->addItem(QStringLiteral("Rescan"),
                                 lineIconImage(LineIcon::Refresh, 16, tokenColor(Token::InkMuted)));
    // m_busy is read once, when the menu is built; the item does not change if an import starts or
    // ends while the menu is open.
    rescan->setEnabled(!m_busy);
    connect(rescan, &QPushButton::clicked, this, [this, menu, id = root->id] {
        menu->close();
        m_actions.rescan(id);
    });
    auto* remove = menu->addItem(QStringLiteral("Remove from the library\u2026"),
                                 lineIconImage(LineIcon::Bin, 16, tokenColor(Token::InkMuted)));
    remove->setObjectName(QStringLiteral("menuRemove"));
    // A folder removed while it is being imported would come back when the import ends.
    remove->setEnabled(!m_busy);

    // The question that takes the item's place.
    auto* ask = new QWidget;
    // Removing takes two steps inside the same menu: the item hides and this widget shows in its
    // place, and Cancel swaps them back. Only the Remove button in here calls removeRoot.
    ask->setObjectName(QStringLiteral("menuQuestion"));
    ask->setAccessibleName(removeFolderQuestion(*m_lib, root->id));
    auto* askColumn = new QVBoxLayout(ask);
    askColumn->setContentsMargins(8, 4, 8, 4);
    askColumn->setSpacing(6);
    auto* question = new QLabel(removeFolderQuestion(*m_lib, root->id), ask);
    // The question is about a folder, whose name may hold characters that look like markup; as
    // plain text they are shown as they are.
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setFont(deskFont(13));
    askColumn->addWidget(question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    auto* yes = new QPushButton(QStringLiteral("Remove"), ask);
    yes->setObjectName(QStringLiteral("confirmVerb"));
    yes->setAccessibleName(QStringLiteral("Remove"));
    auto* no = new QPushButton(QStringLiteral("Cancel"), ask);
    no->setObjectName(QStringLiteral("confirmCancel"));
    no->setAccessibleName(QStringLiteral("Cancel"));
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);
    askColumn->addLayout(buttons);
    // Style sheets need colours as text, and name() gives "#rrggbb". %1 is used twice, for the
    // question and for the Cancel button; %2 and %3 are the Remove button's background and text,
    // %4 is Cancel's border.
    const auto c = [](Token t) { return tokenColor(t).name(); };
    ask->setStyleSheet(QStringLiteral("QLabel { color: %1; }"
                                      "#confirmVerb { background: %2; color: %3; border: none; border-radius: 6px;"
                                      " padding: 5px 12px; font-weight: 600; }"
                                      "#confirmCancel { background: transparent; color: %1; border: 1px solid %4;"
                                      " border-radius: 6px; padding: 4px 12px; }")
                           .arg(c(Token::Ink), c(Token::Danger), c(Token::Night), c(Token::LineBright)));
    ask->hide();
    menu->addWidget(ask);
    // The question can be taller than the item it replaces, so the height is fitted first and the
    // place is then worked out from the new size, within the parent's bounds. Focus goes to Remove
    // because the item that had it is now hidden.
    connect(remove, &QPushButton::clicked, this, [remove, ask, yes, menu] {
        remove->hide();
        ask->show();
        menu->fitHeight();
        menu->move(PopupMenu::placed(menu->pos(), menu->size(), menu->parentWidget()->size()));
        yes->setFocus(Qt::OtherFocusReason);
    });
    // The menu stays open and focus returns to the item, so the keyboard user is back where the
    // question began.
    connect(no, &QPushButton::clicked, this, [remove, ask, menu] {
        ask->hide();
        remove->show();
        menu->fitHeight();
        remove->setFocus(Qt::OtherFocusReason);
    });
    connect(yes, &QPushButton::clicked, this, [this, menu, id = root->id] {
        menu->close();
        // Asked again because an import may have started while the question was on show; the menu
        // then closes and nothing is removed.
        if (!m_busy)
            m_actions.removeRoot(id);
    });
    connect(menu, &PopupMenu::closed, this, &LibraryBrowser::menuClosed);
    menu->openAt(at);
}

// Unlike the other two menus, this one stays open while categories are ticked, so a track can be
// put in several at one go. Its handlers copy the track's id and do not use the row again.
void LibraryBrowser::openTrackMenu(int index, QPoint at) {
    const BrowserRow* row = m_model->row(index);
    if (!row || row->kind != BrowserRow::Kind::Track || !m_lib)
        return;
    if (m_menu)
        m_menu->close();
    const Ptr<Track> track = row->track;
    auto* menu = new PopupMenu(window(), QStringLiteral("Menu for ") + shownText(track->title), 240);
    m_menu = menu;
    m_look.menuKey = rowKey(*row);
    m_list->viewport()->update();
    menu->addHeading(QStringLiteral("Categories"));
    if (m_lib->categories->empty())
        menu->addNote(QStringLiteral("None yet. Make one below; the track goes in it."));
    for (const auto& cat : *m_lib->categories) {
        auto* item = menu->addItem(plainLine(cat->name), {}, PopupMenuItem::Kind::Check);
        item->setAccessibleName(shownText(cat->name));
        item->setDot(QColor(cat->color));
        item->setChecked(cat->trackIds.contains(track->id));
        const QString id = cat->id;
        // The tick is set from the store's present document, not from the click, so it ends up
        // right even when the toggle changed nothing. A category that has gone meanwhile is shown
        // unticked.
        connect(item, &QPushButton::clicked, this, [this, item, id, trackId = track->id] {
            m_actions.toggleInCategory(id, trackId);
            // The tick follows the document; the menu stays open.
            const Doc doc = m_store.lib();
            const auto now = doc ? findById(doc->categories, id) : nullptr;
            item->setChecked(now && now->trackIds.contains(trackId));
        });
    }
    auto* fieldRow = new QWidget;
    auto* fieldLine = new QHBoxLayout(fieldRow);
    fieldLine->setContentsMargins(4, 4, 4, 4);
    fieldLine->setSpacing(4);
    auto* field = new QLineEdit(fieldRow);
    field->setObjectName(QStringLiteral("newCategoryField"));
    field->setPlaceholderText(QStringLiteral("New category with this track"));
    field->setAccessibleName(QStringLiteral("New category with this track"));
    fieldLine->addWidget(field, 1);
    auto* add = new QPushButton(fieldRow);
    add->setObjectName(QStringLiteral("newCategoryAdd"));
    add->setAccessibleName(QStringLiteral("Add category"));
    add->setToolTip(QStringLiteral("Add category"));
    add->setIcon(lineIconImage(LineIcon::Plus, 16, tokenColor(Token::Ink)));
    add->setFixedSize(28, 28);
    // Matches the empty field; textChanged reports only changes, so the first state has to be set
    // by hand.
    add->setEnabled(false);
    fieldLine->addWidget(add);
    menu->addWidget(fieldRow);
    // A name of spaces alone counts as empty. With add as the context object, the connection ends
    // when the button does.
    connect(field, &QLineEdit::textChanged, add, [add](const QString& text) { add->setEnabled(!text.trimmed().isEmpty()); });
    // Shared by Return and the add button. Return also works while the button is disabled, so the
    // name is checked here as well.
    const auto make = [this, field, menu, index, at, trackId = track->id] {
        const QString name = field->text().trimmed();
        if (name.isEmpty())
            return;
        // The name was copied above, so the field can be emptied; that also disables the add
        // button through textChanged.
        field->clear();
        m_actions.newCategory(name, trackId);
        // The menu opens again with the new category ticked, the field ready for another.
        menu->close();
        // Builds a whole new menu from the row now at this index, at the same place. Nothing opens
        // if that row is no longer a track, so m_menu is tested before the field is looked up by
        // its object name.
        openTrackMenu(index, at);
        if (m_menu)
            if (auto* again = m_menu->findChild<QLineEdit*>(QStringLiteral("newCategoryField")))
                again->setFocus(Qt::OtherFocusReason);
    };
    connect(field, &QLineEdit::returnPressed, this, make);
    connect(add, &QPushButton::clicked, this, make);
    menu->addSeparator();
    auto* pad = menu->addItem(QStringLiteral("Make a soundboard pad"));
    // The menu closes before the action runs, as with the other items that end the menu's work.
    connect(pad, &QPushButton::clicked, this, [this, menu, trackId = track->id] {
        menu->close();
        m_actions.makePad(trackId);
    });
    connect(menu, &PopupMenu::closed, this, &LibraryBrowser::menuClosed);
    menu->openAt(at);
}

} // namespace vorn
