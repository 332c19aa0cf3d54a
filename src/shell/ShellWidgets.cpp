/*
 * Shared widget helpers: a QLabel subclass that turns raw mouse events into clicked,
 * doubleClicked, mouseMoved and mouseLeft signals, a painter that draws the login window's
 * pictures into a transparent pixmap of whatever size is asked, a switch of the application font,
 * and modal showing through ui::execModal. None of these keep state between calls; each base
 * handler still runs after a signal is emitted.
 */
#include "shell/ShellWidgets.h"

#include "platform/ui/ModalSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace tavrin::shell {

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent)
{
    // Without tracking, move events arrive only while a button is held, so mouseMoved would fire
    // only during a drag.
    setMouseTracking(true);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // A press that is dragged off the label and released outside emits nothing, so a click needs
    // both press and release over the label.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

void ClickLabel::mouseMoveEvent(QMouseEvent *e)
{
    emit mouseMoved();
    QLabel::mouseMoveEvent(e);
}

void ClickLabel::leaveEvent(QEvent *e)
{
    emit mouseLeft();
    QLabel::leaveEvent(e);
}

QPixmap drawPicture(Picture which, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    switch (which) {
    case Picture::Close:
    case Picture::CloseHover: {
        // The hover picture fills the whole square first; the cross on top is then drawn white
        // instead of grey.
        if (which == Picture::CloseHover)
            p.fillRect(r, QColor(0xE8, 0x11, 0x23));
        p.setPen(QPen(which == Picture::CloseHover ? Qt::white : QColor(0x60, 0x60, 0x60), 2));
        const QPointF c = r.center();
        // Each arm reaches a fifth of the shorter side from the centre: for a 30x20 picture d is
        // 4, so each stroke runs 8 px corner to corner.
        const qreal d = qMin(r.width(), r.height()) / 5.0;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        break;
    }
    case Picture::CloudAccount:
    case Picture::CloudAccountHover: {
        const QColor fill = which == Picture::CloudAccountHover ? QColor(0x1E, 0x88, 0xE5) : QColor(0x90, 0xA4, 0xAE);
        const qreal w = r.width(), h = r.height();
        QPainterPath cloud;
        cloud.addEllipse(QRectF(w * 0.10, h * 0.40, w * 0.36, h * 0.36));
        cloud.addEllipse(QRectF(w * 0.28, h * 0.22, w * 0.44, h * 0.46));
        cloud.addEllipse(QRectF(w * 0.54, h * 0.40, w * 0.36, h * 0.36));
        cloud.addRect(QRectF(w * 0.28, h * 0.52, w * 0.44, h * 0.24));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The three circles and the bar overlap; simplified() merges them into one outline so the
        // overlaps paint as solid fill under the path's fill rule rather than as holes.
        p.drawPath(cloud.simplified());
        break;
    }
    }
    return pm;
}

bool applyApplicationFont()
{
    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    // When the family is not installed the application font is left untouched and false tells the
    // caller so.
    if (!QFontDatabase::families().contains(family))
        return false;
    QFont f = QApplication::font();
    f.setFamily(family);
    // The family list is set too, so the font names only this family instead of keeping the list
    // the default font carried.
    f.setFamilies({family});
    QApplication::setFont(f);
    return true;
}

int showModal(QDialog &dialog)
{
    return ui::execModal(&dialog);
}

} // namespace tavrin::shell
