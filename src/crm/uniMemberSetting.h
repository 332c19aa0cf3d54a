#pragma once
// "客户(会员)积分设置": whether points are managed, how a delivery note earns them and the amount
// that earns one point; and the reset of every member's points. The settings reach memory
// (gSysParas) only after the data set stored them.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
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
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

public slots:
    void FormShow();
    void sbSaveClick();
    void sbCLEARJIFENClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The three values as the controls give them: management, style, the typed amount.
    QStringList entries() const;

    bool m_shown = false;
    bool m_busy = false;
    bool m_read = false;        // the stored settings were read and shown
    QStringList m_readEntries;  // entries() as shown after that read
};

} // namespace tavrin
