#pragma once

// User text (titles, names, paths, tags, details) is never markup: a title
// such as "<img src=…>Storm" must read literally and load nothing. Labels
// show it as Qt::PlainText, and tooltips go through tooltipText.
// Nor is any of it shown whole: a title may hold 64 MB of text, and laying
// that out would hold the window for a minute. Every shown piece is at most
// shownText's few thousand characters (util/texts.h), and a line is laid out
// only as far as its width could show.
//
// Threading: GUI thread.

#include "util/texts.h"

#include <QLabel>

class QLineEdit;

namespace vorn {

// The text as a tooltip that shows it literally (Qt takes any tooltip that
// looks like markup as rich text), cut as shownText cuts it.
QString tooltipText(const QString& plain);
// Gives the widget that tooltip, and screen readers the plain text as its
// description (they would otherwise read the tooltip's markup).
void setPlainTip(QWidget* widget, const QString& plain);

// The text on one line cut with an ellipsis to `width` pixels in that font;
// only as much of it is laid out as could fit there.
QString elidedLine(const QFontMetrics& metrics, const QString& text, int width);
// A name as an editing field shows it: cut as shownText cuts it, within the
// field's most length (Qt would cut it silently there). A field whose text
// is still this was not edited, and writes nothing back.
QString fieldText(const QLineEdit& field, const QString& text);
// How many characters `lines` lines of `width` pixels could ever show: a
// few more than one for every two pixels.
qsizetype shownCharsFor(int width, int lines = 1);

// A one-line label of plain text cut with an ellipsis to the width it is
// given (or broken over up to a few lines where its height allows, and cut
// on the last). It never asks for more room than the layout has to spare, so a
// 10,000-character or right-to-left name cannot widen the desk; the text
// (up to shownText's bound) stays its accessible name and, when cut, its
// tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    bool isCut() const { return m_cut; }
    // Lines the text may take before it is cut (1 unless set).
    void setMaxLines(int lines);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString m_full;
    int m_lines = 1;
    bool m_cut = false;
};

} // namespace vorn
