#pragma once
// The about box: the system's name, version and purpose, the logged-in user, the cloud account
// and the data set. A click anywhere (or Esc) closes it.
#include <QDialog>

class QLabel;

namespace tavrin {

class TFRMABOUT : public QDialog {
    Q_OBJECT
public:
    explicit TFRMABOUT(QWidget *parent = nullptr);

    QLabel *linfo1 = nullptr;
    QLabel *linfo2 = nullptr;
    QLabel *linfo3 = nullptr;
    QLabel *luser = nullptr;
    QLabel *pVIP = nullptr;
    QLabel *pDATABASE = nullptr;
    QLabel *ICOMPANY = nullptr;

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrin
