#pragma once

// User text (titles, names, paths, tags, details) is never markup: a title
// such as "<img src=…>Storm" must read literally and load nothing. Labels
// show it as Qt::PlainText, and tooltips go through tooltipText.
//
// Threading: GUI thread.

#include <QLabel>

namespace vorn {

// The text as a tooltip that shows it literally (Qt takes any tooltip that
// looks like markup as rich text).
QString tooltipText(const QString& plain);
// Gives the widget that tooltip, and screen readers the plain text as its
// description (they would otherwise read the tooltip's markup).
void setPlainTip(QWidget* widget, const QString& plain);

// A one-line label of plain text cut with an ellipsis to the width it is
// given (or broken over up to a few lines where its height allows, and cut
// on the last). It never asks for more room than the layout has to spare, so a
// 10,000-character or right-to-left name cannot widen the desk; the whole
// text stays its accessible name and, when cut, its tooltip.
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
