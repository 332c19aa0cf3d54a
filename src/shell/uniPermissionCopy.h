#pragma once
// Copies the permission codes of one user (l_UserID, l_UserName) to an ordinary user chosen from
// the list; the target's own codes are removed first.
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace tavrin {

class TfrmPermissionCopy : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPermissionCopy(QWidget *parent = nullptr);

    QString l_UserID;
    QString l_UserName;

    QLabel *lHINT = nullptr;
    QListWidget *LB = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void FormShow();
    void btnYESClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
