/*
 * Turns the Up and Down keys of a line edit into a stepped signal and leaves the rest to
 * QLineEdit.
 */
#include "scenes/length_field.h"

#include "scenes/timeline_editor.h"
#include "scenes/timeline_widgets.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "widgets/drag.h"
#include "widgets/line_icons.h"
#include "widgets/plain_text.h"
#include "widgets/switch.h"

#include "util/texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

#include <algorithm>

namespace vorn {

// The field does not change its own text: Up sends 1, Down sends -1, and the receiver decides on
// the new length. Accepting the event keeps it from reaching the parent.
void LengthField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Q_EMIT stepped(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace vorn
