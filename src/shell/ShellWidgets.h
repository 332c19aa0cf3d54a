#pragma once
// Small widgets and helpers shared by the login window and the cloud-account windows: a label that
// reports clicks and hovering (pictures and link labels), the drawn pictures of the login window
// and the modal showing of a dialog. The form-level key handling is formkit::installFormKeys.
#include <QLabel>
#include <QObject>
#include <QPixmap>

class QDialog;
class QWidget;

namespace tavrin::shell {

// A label that reports clicks, double-clicks, the mouse moving over it and leaving it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();
    void doubleClicked();
    void mouseMoved();
    void mouseLeft();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
};

// Pictures of the login window (drawn, no artwork files).
enum class Picture { Close, CloseHover, CloudAccount, CloudAccountHover };
QPixmap drawPicture(Picture which, const QSize &size);

// Makes "WenQuanYi Micro Hei" the application font when it is installed (Chinese captions need
// it); true when it was set.
bool applyApplicationFont();

// Shows a dialog modally and returns its result.
int showModal(QDialog &dialog);

} // namespace tavrin::shell
