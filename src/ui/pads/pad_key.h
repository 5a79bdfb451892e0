#pragma once

// One pad of the soundboard, kept for its pad id: a key in `high` with a
// dark inner shadow at its lower edge, `line-bright` under the pointer,
// 2 px lower while pressed. The face is one button: a click fires on
// release (a press that becomes a drag of the pad does not), Space and
// Enter fire on the key press, once (auto-repeat is ignored). The picture
// fills the face under the theme's night, dark enough under the words that
// they read at 4.5:1, decoded once per icon; the name stands at the bottom
// in two lines at most (one while the mode's label or the buttons are
// above it); restart and hold pads show their mode's label in the top left
// corner. Three buttons in the top right
// corner (mode, picture, remove) show while the pointer is over the pad or
// the focus is in it; a pad that slid under a resting pointer shows them
// only once the pointer moves. The remove button asks first: "Remove" and
// "Cancel" cover the face until one is pressed, Escape is pressed or the
// focus leaves. A pad with a colour wears it as a band at its left edge; a
// sounding pad (any of its voices) is lit: its face leans to `accent` with
// an `accent` ring inside the edge, and it is described as "Sounding"
// (else "Silent").
// Dropped files set the pad's picture.
//
// Threading: GUI thread.

#include "control/desk_commands.h"
#include "library/library_document.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include <functional>

namespace vorn {

class MarkButton;
struct DragPayload;

// How a mode reads on the pad, in the order a click on the mode button steps through them.
struct PadModeLook {
    PadMode mode;
    const char* label;
    const char* hint;
};
const PadModeLook& padModeLook(PadMode mode);
PadMode nextPadMode(PadMode mode);
// "Overlap: every press adds a copy, a few at most. Click for Restart."
QString padModeTooltip(PadMode mode);

// Runs the drag of a pad; the desk's startDrag when empty.
using PadDragRunner = std::function<void(QWidget* source, const DragPayload& payload, const QPixmap& picture)>;

class PadKey : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 132;
    static constexpr int kHeight = 56;
    static constexpr int kButton = 21;

    // A press fires the pad through the desk's commands; drag runs its drags.
    PadKey(const Ptr<Pad>& pad, control::DeskCommands& commands, const PadDragRunner& drag,
           QWidget* parent = nullptr);

    const Ptr<Pad>& pad() const { return m_pad; }
    QString padId() const { return m_pad->id; }
    void setPad(const Ptr<Pad>& pad);
    // The roving Tab stop of the grid: only the current pad takes Tab.
    void setCurrent(bool current);

    MarkButton* modeButton() const { return m_mode; }
    MarkButton* pictureButton() const { return m_picture; }
    MarkButton* removeButton() const { return m_remove; }
    // The question the remove button asks, over the face.
    QWidget* removeQuestion() const { return m_ask; }
    QAbstractButton* removeVerb() const { return m_askVerb; }
    QAbstractButton* removeCancel() const { return m_askCancel; }
    bool isAskingToRemove() const;
    void closeRemoveQuestion();
    bool buttonsShown() const;
    // Whether any voice of the pad sounds.
    void setSounding(bool sounding);
    bool isSounding() const { return m_sounding; }
    // Keeps the buttons hidden under a pointer that has not moved since the
    // pad slid under it.
    void holdButtonsUntilPointerMoves();
    bool showsModeLabel() const;
    bool dropRing() const { return m_dropRing; }
    // Decodes of the picture so far (a new icon makes one).
    int pictureDecodes() const { return m_decodes; }

Q_SIGNALS:
    // An arrow key: move the grid's current pad.
    void moveRequested(int key);
    void focusEntered();
    // The pad's buttons and dropped pictures, for the document's edits.
    void modeRequested(const QString& padId, PadMode mode);
    void pictureRequested(const QString& padId);
    void removeRequested(const QString& padId);
    void pictureDropped(const QString& padId, const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void askToRemove();
    void restyleQuestion();
    void refreshButtons();
    void fire();

    Ptr<Pad> m_pad;
    control::DeskCommands& m_commands;
    const PadDragRunner& m_drag;
    MarkButton* m_mode = nullptr;
    MarkButton* m_picture = nullptr;
    MarkButton* m_remove = nullptr;
    QWidget* m_ask = nullptr;
    QAbstractButton* m_askVerb = nullptr;
    QAbstractButton* m_askCancel = nullptr;
    QString m_imageUrl;
    QImage m_image;
    QPixmap m_scaled; // the picture cut to the face's size, made on a resize or a new picture
    int m_decodes = 0;
    bool m_hover = false;
    bool m_down = false;
    bool m_dragged = false;
    bool m_dropRing = false;
    bool m_sounding = false;
    bool m_holdButtons = false;
    QPoint m_pressAt;
};

} // namespace vorn
