#include "widgets/plain_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextLayout>

#include <algorithm>

namespace vorn {

namespace {
// A sizeHint of more than this is no use to any layout of the desk.
constexpr int kMostHintPx = 480;
} // namespace

QString tooltipText(const QString& plain) {
    if (plain.isEmpty())
        return {};
    QString escaped = shownText(plain).toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<qt>%1</qt>").arg(escaped);
}

void setPlainTip(QWidget* widget, const QString& plain) {
    widget->setToolTip(tooltipText(plain));
    widget->setAccessibleDescription(shownText(plain));
}

QString fieldText(const QLineEdit& field, const QString& text) {
    return shownText(text, std::min<qsizetype>(kShownChars, field.maxLength()));
}

qsizetype shownCharsFor(int width, int lines) {
    // No character the desk's fonts draw is narrower than two pixels, but
    // marks that take no room at all: those may be cut a little early.
    return std::min<qsizetype>(kShownChars, qsizetype(std::max(1, lines)) * (std::max(0, width) / 2 + 16));
}

QString elidedLine(const QFontMetrics& metrics, const QString& text, int width) {
    // A cut line keeps its ellipsis when the rest of it fits.
    return metrics.elidedText(shownLine(text, shownCharsFor(width)), Qt::ElideRight, std::max(0, width));
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    const bool same = text.constData() == m_full.constData() && text.size() == m_full.size();
    if (!text.isEmpty() && (same || text == m_full))
        return;
    m_full = text;
    setAccessibleName(shownText(text));
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // One line, whatever the text holds.
    const QString line = shownLine(m_full, 400);
    const int w = std::min(fm.horizontalAdvance(line) + 2, kMostHintPx);
    return {w + contentsMargins().left() + contentsMargins().right(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::setMaxLines(int lines) {
    m_lines = std::max(1, lines);
    setWordWrap(m_lines > 1);
    elide();
}

void ElidedLabel::elide() {
    const int room = std::max(0, contentsRect().width());
    // Only what the lines could show is laid out; a longer text ends in an
    // ellipsis already.
    const qsizetype most = shownCharsFor(room, m_lines);
    const bool bounded = m_full.size() > most;
    QString line = shownText(m_full, most);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics fm(font());
    QString shown;
    if (m_lines == 1) {
        shown = fm.elidedText(line, Qt::ElideRight, room);
        m_cut = bounded || shown != line;
    } else {
        // Whole words on the first lines, the rest cut on the last.
        QTextLayout layout(line, font());
        QStringList lines;
        layout.beginLayout();
        for (int i = 0; i < m_lines; ++i) {
            QTextLine l = layout.createLine();
            if (!l.isValid())
                break;
            l.setLineWidth(room);
            if (i == m_lines - 1 || l.textStart() + l.textLength() >= line.size()) {
                const QString rest = line.mid(l.textStart());
                lines << fm.elidedText(rest, Qt::ElideRight, room);
                m_cut = bounded || lines.last() != rest;
                break;
            }
            lines << line.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
        shown = lines.join(QLatin1Char('\n'));
    }
    if (shown != text())
        QLabel::setText(shown);
    setPlainTip(this, m_cut ? m_full : QString());
}

} // namespace vorn
