#pragma once
// "客户(会员)积分设置": whether points are managed, how a delivery note earns them and the amount
// that earns one point; and the reset of every member's points. The settings reach memory
// (gSysParas) only after the data set stored them.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavrin {

class TfrmMemberSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemberSetting(QWidget *parent = nullptr);

    QRadioButton *IFJIFENGUANLI_1 = nullptr;
    QRadioButton *IFJIFENGUANLI_0 = nullptr;
    QRadioButton *JIFENSTYLE_1 = nullptr;
    QRadioButton *JIFENSTYLE_2 = nullptr;
    QLineEdit *edHOWMUCHJIFEN = nullptr;
    QPushButton *sbSave = nullptr;
    QPushButton *sbExit = nullptr;
    QPushButton *sbCLEARJIFEN = nullptr;
    QCheckBox *cbimknown = nullptr;

public slots:
    void FormShow();
    void sbSaveClick();
    void sbCLEARJIFENClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
    bool m_busy = false;
};

} // namespace tavrin
