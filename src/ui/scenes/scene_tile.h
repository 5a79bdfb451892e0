#pragma once

// One scene in the Scenes grid: the whole tile is one button (a click, Enter
// or Space plays a silent scene and stops a sounding one; a double-click
// selects it without toggling again), with its picture, a play or stop
// symbol, the name, a status line and the clip names. "Edit", in the top
// right corner, selects it. The tile is never disabled, so that it always
// takes drops and "Edit" always works: a scene with nothing to play only
// refuses to play, and says so to screen readers.
//
// Threading: GUI thread.

#include "library/library_document.h"

#include <QWidget>

class QLabel;
class QPainter;
class QPushButton;

namespace vorn {

class ElidedLabel;
class IconTile;
struct DragPayload;

// A filled circle with a play triangle or a stop square in it.
void paintPlaySymbol(QPainter& p, const QRectF& box, bool stop, const QColor& ring, const QColor& mark);

class SceneTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 220;
    static constexpr int kHeight = 108;
    static constexpr int kPicture = 76;

    explicit SceneTile(QWidget* parent = nullptr);

    void setScene(const Doc& doc, const Ptr<Scene>& scene, bool sounding, bool selected);
    const QString& sceneId() const { return m_id; }
    bool isSounding() const { return m_sounding; }
    bool canPlay() const { return m_canPlay; }
    QString statusText() const;
    QString clipLine() const;
    QPushButton* editButton() const { return m_edit; }
    // The spoken label: "Play …" or "Stop …".
    QString spokenLabel() const;
    // What a click, Enter or Space does.
    void toggle();

Q_SIGNALS:
    // Play when silent, stop when sounding: the desk's commands decide which.
    void toggleRequested(const QString& sceneId);
    void selectRequested(const QString& sceneId);
    void laneRequested(const QString& sceneId, const DragPayload& payload);
    void pictureDropped(const QString& sceneId, const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesDrag(QDropEvent* event);
    void refreshEdit();
    void restyle();
    void setTint(bool on);

    Doc m_doc;
    Ptr<Scene> m_scene;
    QString m_id;
    bool m_sounding = false;
    bool m_selected = false;
    // What the tile shows from the rest of the library, so an edit elsewhere
    // (a playlist renamed, a track added) leaves an unchanged tile alone.
    QString m_statusText;
    QStringList m_clipNames;
    // What the status and the clip names were worked out from: they change
    // only with the scene, the tracks or the playlists.
    Ptr<TrackTable> m_tracks;
    List<Playlist> m_playlists;
    bool m_canPlay = false;
    bool m_hover = false;
    bool m_tint = false;
    bool m_pressed = false;
    // The release that ends a double-click toggles nothing.
    bool m_swallowRelease = false;
    IconTile* m_picture = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_status = nullptr;
    ElidedLabel* m_clips = nullptr;
    QPushButton* m_edit = nullptr;
    QWidget* m_mark = nullptr;
};

} // namespace vorn
