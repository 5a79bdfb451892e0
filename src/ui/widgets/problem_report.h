#pragma once

// How a failure reaches the user: a title that names what happened, a hint
// that says what to do, the failure's own detail where it has one, and
// "Dismiss". The words and the icon come from one table keyed by the
// failure's reason.
//
// Threading: GUI thread.

#include "util/json.h"
#include "util/problem.h"
#include "widgets/line_icons.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;

namespace vorn {

// Nothing and any text or JSON value that names no reason of the table give
// Unknown; a JSON object gives its "reason" field read the same way.
ProblemReason reasonOf(std::nullopt_t);
ProblemReason reasonOf(QStringView text);
ProblemReason reasonOf(const json::value& error);
inline ProblemReason reasonOf(const Problem& error) { return error.reason; }

struct ProblemDescription {
    ProblemReason reason = ProblemReason::Unknown;
    LineIcon icon = LineIcon::Warning;
    QString title;
    QString hint;
    std::optional<QString> detail;
    bool operator==(const ProblemDescription&) const = default;
};

// Fields laid over the table's words.
struct ProblemExtras {
    std::optional<QString> title{};
    std::optional<QString> hint{};
    std::optional<QString> detail{};
};

// The table's entry for the reason, with the detail given in the extras;
// without one, an unknown failure shows its own message (and cause), a known
// one only the table's words.
ProblemDescription describeProblem(const Problem& error, const ProblemExtras& extras = {});
ProblemDescription describeProblem(QStringView reason, const ProblemExtras& extras = {});
ProblemDescription describeProblem(const json::value& error, const ProblemExtras& extras = {});

// The banner: one row marked as an alert, announced to screen readers when a
// problem shows or changes, without taking the keyboard focus.
class ProblemReport : public QFrame {
    Q_OBJECT
public:
    explicit ProblemReport(QWidget* parent = nullptr);

    void showProblem(const ProblemDescription& problem);
    const ProblemDescription& shown() const { return m_shown; }
    QString titleText() const;
    // The hint, and the detail in parentheses when there is one.
    QString lineText() const;
    QPushButton* dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

private:
    void restyle();
    void announce();

    ProblemDescription m_shown;
    LineIconView* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QPushButton* m_dismiss = nullptr;
};

} // namespace vorn
