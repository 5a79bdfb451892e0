#pragma once

// The head of a desk section: the title as a heading (15 px, semibold); when
// the section folds, the title is a button with a chevron (down when open,
// right when folded) that folds the body. Beside the title: the summary when
// folded and there is one, else the hint. Actions stand at the right end,
// only while the section is open.
//
// Threading: GUI thread.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vorn {

class ElidedLabel;

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    // id names the section; its body is named id + "-body".
    SectionHeader(const QString& id, const QString& title, const QString& hint, bool foldable,
                  QWidget* parent = nullptr);

    QString sectionId() const { return m_id; }
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    void setHint(const QString& hint);
    void setSummary(const QString& summary);
    // What stands beside the title now.
    QString sideText() const;
    void addAction(QWidget* action);
    QPushButton* toggleButton() const { return m_toggle; }

Q_SIGNALS:
    // The title was pressed: the owner folds or unfolds the body.
    void toggleRequested();

private:
    void refresh();
    void restyle();

    QString m_id;
    QString m_titleText;
    QString m_hint;
    QString m_summary;
    bool m_collapsed = false;
    QPushButton* m_toggle = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_side = nullptr;
    QWidget* m_actions = nullptr;
    QHBoxLayout* m_actionRow = nullptr;
};

} // namespace vorn
