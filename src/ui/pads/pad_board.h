#pragma once

// The body of the Pads section: the pads in library order in as many
// columns of at least 132 px as fit, 56 px high, then one dashed cell ("No
// pads yet. Drop a short sound here from the library." or "Drop a track").
// The whole section (header, grid and dashed cell) takes "track" and
// "pl-item" drops, ringed in `accent` while one is over it, and makes a pad
// of the track. The pads are one Tab stop: the arrow keys move through the
// grid like a keypad, and Tab goes on to the current pad's three buttons.
// Pad widgets are kept by pad id and updated only when their pad changed.
//
// Threading: GUI thread.

#include "pads/pad_key.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace vorn {

class PadBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;

    // section: the widget that takes drops (the whole section); the board
    // lies inside it.
    PadBoard(QWidget* section, control::DeskCommands& commands, QWidget* parent = nullptr);
    ~PadBoard() override;

    // Runs the drags of pads from now on (the desk's startDrag by default).
    void setDragRunner(PadDragRunner drag) { m_drag = std::move(drag); }

    void setBoard(const std::shared_ptr<const std::vector<Ptr<Pad>>>& board);
    // The pads any of whose voices sound: drawn lit.
    void setSounding(const QSet<QString>& padIds);

    std::vector<PadKey*> keys() const;
    PadKey* key(const QString& padId) const { return m_keys.value(padId); }
    PadKey* currentKey() const;
    QWidget* dashedCell() const { return m_dashed; }
    QString dashedText() const;
    int columns() const { return m_columns; }
    bool dropRingShown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // What the board asks of the document: a pad made of a dropped track, and
    // the pads' own buttons and dropped pictures.
    void makePadRequested(const QString& trackId);
    void modeRequested(const QString& padId, PadMode mode);
    void pictureRequested(const QString& padId);
    void removeRequested(const QString& padId);
    void pictureDropped(const QString& padId, const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void setCurrent(int index);
    void move(int key);
    int columnsFor(int width) const;

    control::DeskCommands& m_commands;
    PadDragRunner m_drag;
    QPointer<QWidget> m_section;
    QWidget* m_ring = nullptr;
    QWidget* m_dashed = nullptr;
    std::shared_ptr<const std::vector<Ptr<Pad>>> m_board;
    QHash<QString, PadKey*> m_keys;
    QSet<QString> m_sounding;
    std::vector<QString> m_order;
    int m_current = 0;
    int m_columns = 1;
};

} // namespace vorn
