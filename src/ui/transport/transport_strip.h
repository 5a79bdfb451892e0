#pragma once

// One channel strip of the transport bar, kept for its row's id while the
// row lasts: the fader, the title line, the second line, the progress bar,
// the time, the buttons by row kind, and a thin meter. setRow redraws only
// what changed, and nothing at all for the very row it has; no child is
// made or destroyed after construction (buttons a row kind lacks are hidden).
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "playback/player_state.h"
#include "playback/sound_readings.h"

#include <QFrame>

class QLabel;

namespace vorn {

class ElidedLabel;
class Fader;
class IconTile;
class LineSpinner;
class MarkButton;
class PeakMeter;
class ProgressLine;

class TransportStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 140;

    // Which control of a strip holds the focus; the focus moves to the same one elsewhere.
    enum class Control { None, Fader, Pause, Skip, Stop };

    // The controls act through the desk's commands; the meter and the times are read each frame.
    TransportStrip(const RowPtr& row, control::DeskCommands& commands, SoundReadings& readings,
                   QWidget* parent = nullptr);

    const RowPtr& row() const { return m_row; }
    void setRow(const RowPtr& row);
    // The meters' read, the times' and the spinner's turn.
    void frame(qint64 elapsedMs);

    Control focusedControl() const;
    QWidget* control(Control c) const;

    Fader* fader() const { return m_fader; }
    MarkButton* pauseButton() const { return m_pause; }
    MarkButton* skipButton() const { return m_skip; }
    MarkButton* stopButton() const { return m_stop; }
    PeakMeter* meter() const { return m_meter; }
    QString titleText() const;
    QString secondText() const;
    QString timeShown() const;
    double progressShown() const;
    bool loopTone() const { return m_loop; }

private:
    void apply(const ChannelRow* before, const ChannelRow& row);
    void setTone(bool loop);
    void showTimes();

    control::DeskCommands& m_commands;
    SoundReadings& m_readings;
    ChannelTimes m_times;
    RowPtr m_row;
    bool m_loop = false;
    Fader* m_fader = nullptr;
    PeakMeter* m_meter = nullptr;
    QWidget* m_previewMark = nullptr;
    IconTile* m_icon = nullptr;
    ElidedLabel* m_title = nullptr;
    LineSpinner* m_spinner = nullptr;
    ElidedLabel* m_second = nullptr;
    ProgressLine* m_progress = nullptr;
    QLabel* m_time = nullptr;
    MarkButton* m_pause = nullptr;
    MarkButton* m_skip = nullptr;
    MarkButton* m_stop = nullptr;
};

} // namespace vorn
