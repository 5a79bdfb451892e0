#pragma once

// A thin peak meter: one bar per side, lit from the bottom on a decibel
// scale (-60 dB to 0), falling back over about a second, with an optional
// clip mark at the top. It repaints only when what it shows changed.
//
// Threading: GUI thread.

#include <QWidget>

#include <array>

namespace vorn {

class PeakMeter : public QWidget {
    Q_OBJECT
public:
    PeakMeter(int sides, int width, int height, QWidget* parent = nullptr);

    // One read of the meters: the peaks since the last one (linear, 0..),
    // and the time since the last read for the fall.
    void show(float left, float right, qint64 elapsedMs);
    void setClip(bool clip);
    bool clipShown() const { return m_clip; }
    // The lit height of a side, 0..1.
    double lit(int side) const { return m_shown[std::size_t(side & 1)]; }
    void setLoopTone(bool loop);

    static double scaleOf(float peak);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_sides;
    std::array<double, 2> m_shown{0, 0};
    bool m_clip = false;
    bool m_loop = false;
};

} // namespace vorn
