/*
 * Turns a failure, given as a Problem, a reason's name or a JSON value, into a ProblemDescription
 * and shows it in a banner. Each describeProblem overload settles the reason and an optional
 * detail, then fromTable adds the table's words and lays the caller's extras on top. The banner
 * keeps the last description in m_shown, and both the visible rich text and the plain text for
 * accessibility are built from it. Because colours are written into that rich text, restyle
 * rebuilds the line on a theme change as well as for a new problem.
 */
#include "widgets/problem_report.h"

#include "style/look.h"
#include "style/theme.h"
#include "util/texts.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace vorn {

namespace {

// The texts are read with fromLatin1, so they must stay within Latin-1.
struct Entry {
    ProblemReason reason;
    LineIcon icon;
    const char* title;
    const char* hint;
};

// The Unknown entry has to stay last: entryOf falls back to the table's back() for a reason that
// has no entry. The array size is part of the type and changes with the number of entries.
constexpr std::array<Entry, 7> kTable{{
    {ProblemReason::FileMissing, LineIcon::FolderSearch, "A file is missing",
     "It was moved or deleted. Point Vorn at its new folder, or remove it from the playlist."},
    {ProblemReason::DecodeFailed, LineIcon::Speaker, "Could not read this audio file",
     "It may be damaged or in a format the player does not understand. MP3, AAC, FLAC, OGG and WAV are supported."},
    {ProblemReason::SaveFailed, LineIcon::Floppy, "Could not save",
     "Check that the disk is not full and the folder is not read-only. Nothing was lost. The current state is still "
     "in memory."},
    {ProblemReason::TracksGone, LineIcon::FolderCross, "Some tracks are gone from disk",
     "They were dropped from the library and from the playlists, scenes and pads that used them. If the folder only "
     "moved, add it again at its new place."},
    {ProblemReason::PictureFailed, LineIcon::PictureCross, "Could not use that picture",
     "PNG, JPEG, WebP, GIF and BMP work. If it is one of those, the file may be damaged."},
    {ProblemReason::LoadCorrupt, LineIcon::FileWarning, "This file could not be opened",
     "Pick a file that Vorn saved. A backup of the last ten saves lives next to the library."},
    {ProblemReason::Unknown, LineIcon::Warning, "Something went wrong",
     "Try again. If it keeps happening, the details below will help track it down."},
}};

const Entry& entryOf(ProblemReason reason) {
    for (const Entry& e : kTable)
        if (e.reason == reason)
            return e;
    return kTable.back();
}

// Extras win over both the table and the detail passed in. An extra title or hint that is set but
// empty blanks the table's words, while an empty extra detail removes the detail altogether. The
// reason is kept as given, even when the words come from the fallback entry.
ProblemDescription fromTable(ProblemReason reason, std::optional<QString> detail, const ProblemExtras& extras) {
    const Entry& e = entryOf(reason);
    ProblemDescription d{reason, e.icon, QString::fromLatin1(e.title), QString::fromLatin1(e.hint), std::move(detail)};
    if (extras.title)
        d.title = *extras.title;
    if (extras.hint)
        d.hint = *extras.hint;
    if (extras.detail)
        d.detail = extras.detail->isEmpty() ? std::nullopt : extras.detail;
    return d;
}

// Joins what there is: "Read failed" and "timed out" give "Read failed: timed out", and either one
// alone stands without the colon. With both empty the result is nullopt rather than an empty
// string, so lineText adds no empty parentheses.
std::optional<QString> ownWords(const QString& message, const QString& cause) {
    if (message.isEmpty() && cause.isEmpty())
        return std::nullopt;
    if (cause.isEmpty())
        return message;
    if (message.isEmpty())
        return cause;
    return message + QStringLiteral(": ") + cause;
}

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them apart from an empty field.
QString textField(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

} // namespace

ProblemReason reasonOf(std::nullopt_t) { return ProblemReason::Unknown; }

ProblemReason reasonOf(QStringView text) { return reasonFromName(text).value_or(ProblemReason::Unknown); }

ProblemReason reasonOf(const json::value& error) {
    // The view points into a temporary QString, which lives until the end of the return statement.
    // Storing the view in a variable first would leave it dangling.
    if (const auto* s = error.if_string())
        return reasonOf(QStringView(toQString(*s)));
    if (const auto* o = error.if_object())
        return reasonOf(QStringView(textField(*o, "reason")));
    return ProblemReason::Unknown;
}

ProblemDescription describeProblem(const Problem& error, const ProblemExtras& extras) {
    const bool unknown = error.reason == ProblemReason::Unknown;
    return fromTable(error.reason, unknown ? ownWords(error.message, error.cause) : std::nullopt, extras);
}

// A name carries no message, so one that is not recognised shows the Unknown words without a
// detail unless the extras bring one.
ProblemDescription describeProblem(QStringView reason, const ProblemExtras& extras) {
    return fromTable(reasonOf(reason), std::nullopt, extras);
}

// Unlike the Problem overload, this one shows an object's own "detail" for known reasons too. Its
// "message" is used only when there is no detail and the reason is Unknown: an object with just
// the message "disk busy" gives Unknown with the detail "disk busy". A bare string is read only as
// a reason's name, and its text is not shown when it matches none.
ProblemDescription describeProblem(const json::value& error, const ProblemExtras& extras) {
    const ProblemReason reason = reasonOf(error);
    std::optional<QString> detail;
    if (const auto* o = error.if_object()) {
        if (const QString own = textField(*o, "detail"); !own.isEmpty())
            detail = own;
        else if (reason == ProblemReason::Unknown)
            detail = ownWords(textField(*o, "message"), QString());
    }
    return fromTable(reason, std::move(detail), extras);
}

ProblemReport::ProblemReport(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("problemReport"));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    m_icon = new LineIconView(LineIcon::Warning, 22, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("problemTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(deskFont(14, 500));
    words->addWidget(m_title);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("problemLine"));
    m_line->setTextFormat(Qt::RichText); // built from escaped pieces only, see show()
    m_line->setWordWrap(true);
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_line->setFont(deskFont(13));
    // Ignoring the width hint keeps a long line from widening the banner; the label takes the
    // width the row leaves it and wraps.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    words->addWidget(m_line);
    row->addLayout(words, 1);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    m_dismiss->setObjectName(QStringLiteral("problemDismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setFixedHeight(32);
    m_dismiss->setIconSize(QSize(14, 14));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    // Only passes the press on: the banner stays visible until its owner hides it.
    connect(m_dismiss, &QPushButton::clicked, this, &ProblemReport::dismissed);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    // Needs the icon, the line and the button to exist, so it comes after all of them are built.
    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &ProblemReport::restyle);
}

void ProblemReport::showProblem(const ProblemDescription& problem) {
    // Compared before m_shown is overwritten and before the banner is shown. The same problem on a
    // visible banner is not announced again, but on a hidden one it is.
    const bool same = problem == m_shown && isVisible();
    m_shown = problem;
    m_icon->setIcon(problem.icon);
    m_title->setText(shownText(problem.title));
    // Writes the new hint and detail into the line from m_shown, so it must follow that
    // assignment.
    restyle();
    setAccessibleName(shownText(problem.title));
    setAccessibleDescription(lineText());
    QFrame::show();
    if (!same)
        announce();
}

QString ProblemReport::titleText() const { return m_title->text(); }

// Plain text, used as the accessible description; the label itself holds the marked-up form made
// in restyle.
QString ProblemReport::lineText() const {
    return m_shown.detail ? shownText(m_shown.hint) + QStringLiteral(" (") + shownText(*m_shown.detail) + QLatin1Char(')')
                          : shownText(m_shown.hint);
}

// Sends an alert event, which screen readers can speak without the focus moving. Skipped when no
// accessibility client is active.
void ProblemReport::announce() {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void ProblemReport::restyle() {
    const auto c = [](Token t) { return tokenColor(t).name(); };
    const QColor accent = tokenColor(Token::Accent);
    // QColor::name() gives no alpha, so the 40% border is spelled out: an accent of 200, 100, 50
    // becomes rgba(200, 100, 50, 40%).
    const QString border = QStringLiteral("rgba(%1, %2, %3, 40%)").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    setStyleSheet(QStringLiteral("#problemReport { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#problemTitle { color: %3; }"
                                 "#problemDismiss { background: transparent; color: %3; border: 1px solid %4;"
                                 " border-radius: 16px; padding: 0px 14px; }"
                                 "#problemDismiss:hover { background: %5; }")
                      .arg(c(Token::Raised), border, c(Token::Ink), c(Token::LineBright),
                           c(Token::High)));
    m_icon->setColor(tokenColor(Token::Accent));
    m_dismiss->setIcon(lineIconImage(LineIcon::Cross, 14, tokenColor(Token::InkSoft)));
    // User text reaches the rich-text label only escaped.
    QString html = QStringLiteral("<span style=\"color:%1\">%2</span>")
                       .arg(c(Token::InkMuted), shownText(m_shown.hint).toHtmlEscaped());
    // Each piece fills its placeholders in a single arg call, so a "%1" inside the user's text is
    // not taken for a placeholder. The detail is built apart and appended for the same reason.
    if (m_shown.detail)
        html += QStringLiteral(" <span style=\"color:%1\">(%2)</span>")
                    .arg(c(Token::InkFaint), shownText(*m_shown.detail).toHtmlEscaped());
    m_line->setText(html);
}

} // namespace vorn
