#pragma once

// The round play or stop button of a playlist (its row and its inspector):
// a triangle while the playlist is silent, a square while it sounds, when it
// is filled with the accent colour. Its spoken label is "Play " or "Stop "
// and the name.
//
// Threading: GUI thread.

#include <QAbstractButton>

namespace vorn {

class PlayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayButton(int diameter, QWidget* parent = nullptr);

    // Changes the label and the look only when something differs.
    void setState(bool sounding, const QString& name);
    bool sounding() const { return m_sounding; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int m_diameter;
    bool m_sounding = false;
    QString m_name;
};

} // namespace vorn
