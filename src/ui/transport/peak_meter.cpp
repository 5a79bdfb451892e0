/*
 * Keeps a lit height from 0 to 1 per side and paints it as bars. Each show() lets the old height
 * fall by the time passed, raises it to the new peak if that is higher, and asks for a repaint
 * only on a visible change.
 */
#include "transport/peak_meter.h"

#include "style/theme.h"

#include <QPainter>

#include <cmath>

namespace vorn {

namespace {
constexpr double kFloorDb = -60.0;
constexpr double kFallPerMs = 1.0 / 900.0; // the whole scale in 0.9 s
} // namespace

// The side count is held to 1 or 2 because m_shown has two entries and paintEvent divides by it.
PeakMeter::PeakMeter(int sides, int width, int height, QWidget* parent)
    : QWidget(parent), m_sides(std::clamp(sides, 1, 2)) {
    setFixedSize(width, height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, qOverload<>(&QWidget::update));
}

// A peak of 0.1 is -20 dB and gives (-20 + 60) / 60, about 0.67; 1.0 or more gives 1. The negated
// comparison also catches NaN, which becomes 0 like infinity.
double PeakMeter::scaleOf(float peak) {
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return 0;
    const double db = 20.0 * std::log10(double(peak));
    return std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

void PeakMeter::show(float left, float right, qint64 elapsedMs) {
    const std::array<float, 2> peaks{left, m_sides > 1 ? right : left};
    bool changed = false;
    for (std::size_t i = 0; i < 2; ++i) {
        // The fall is linear: 90 ms take off 0.1. A negative elapsed time counts as 0, so it can't
        // raise the bar.
        const double fallen = std::max(0.0, m_shown[i] - kFallPerMs * double(std::max<qint64>(0, elapsedMs)));
        const double next = std::max(fallen, scaleOf(peaks[i]));
        // Steps under a pixel are not worth a paint.
        if (std::abs(next - m_shown[i]) * height() >= 0.5 || (next == 0 && m_shown[i] != 0)) {
            m_shown[i] = next;
            changed = true;
        }
    }
    if (changed)
        update();
}

void PeakMeter::setClip(bool clip) {
    if (clip == m_clip)
        return;
    m_clip = clip;
    update();
}

void PeakMeter::setLoopTone(bool loop) {
    if (loop == m_loop)
        return;
    m_loop = loop;
    update();
}

void PeakMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int clipH = 3;
    // The clip mark takes the top 3 pixels, with 1 pixel left free above the bars.
    const int top = clipH + 1;
    const int h = height() - top;
    const int gap = m_sides > 1 ? 1 : 0;
    // A stereo meter 9 pixels wide gets two bars of (9 - 1) / 2 = 4, at x = 0 and x = 5.
    const int barW = std::max(1, (width() - gap) / m_sides);
    for (int i = 0; i < m_sides; ++i) {
        const QRect bar(i * (barW + gap), top, barW, h);
        p.fillRect(bar, tokenColor(Token::LineStrong));
        const int litH = int(std::lround(m_shown[std::size_t(i)] * h));
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge from
        // which the lit part is measured upwards.
        p.fillRect(QRect(bar.left(), bar.bottom() + 1 - litH, barW, litH),
                   tokenColor(m_loop ? Token::LoopTone : Token::Accent));
    }
    if (m_clip)
        p.fillRect(QRect(0, 0, width(), clipH), tokenColor(Token::Danger));
}

} // namespace vorn
