#pragma once
// "会员等级": sets one member's level and adds or takes away points by a signed whole number, in
// one batch with the history row (when points are managed). The opener sets l_CSID.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmMemberDENGJI : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemberDENGJI(QWidget *parent = nullptr);

    QString l_CSID;

    QLabel *lCSNAME = nullptr;
    QLabel *lJIFEN = nullptr;
    QComboBox *cbDENGJI = nullptr;
    QPushButton *sbdengjimanagement = nullptr;
    QLineEdit *edTZJIFEN = nullptr;
    QPushButton *sbSave = nullptr;
    QPushButton *sbExit = nullptr;

public slots:
    void LoadMember();
    void sbSaveClick();
    void sbdengjimanagementClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
    bool m_busy = false;
};

} // namespace tavrin
