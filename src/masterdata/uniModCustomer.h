#pragma once
// "商户资料": the modal dialog that creates or edits one merchant (customer or supplier) of picuslink.
// The list sets l_IFNEW, l_ItemID ("0" when new) and the selected class (l_ClassID, l_ClassName,
// l_ClassNumber), shows it modally and reads l_IFOK (and l_ItemID, the saved id).
//
// Arrears: a customer keeps a receivable pair (current FCQIANKUAN, opening FCINIQIANKUAN), a supplier
// a payable pair (FSQIANKUAN, FSINIQIANKUAN). A new merchant starts with current = opening (typing in
// one fills the other). Later only an administrator may change the current value, and a change
// moves both columns of the pair by the difference typed minus loaded on the server
// (col=IfNull(col,0)+(d)), so arrears that audits moved while the dialog was open are kept. An edit
// that leaves the current value alone does not write the pair at all.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavrin {

class TfrmModCustomer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModCustomer(QWidget *parent = nullptr);

    // In.
    bool l_IFNEW = true;
    QString l_ItemID = QStringLiteral("0");
    QString l_ClassID, l_ClassName, l_ClassNumber;
    // Out.
    bool l_IFOK = false;

    QTabWidget *pages = nullptr;
    QLineEdit *fname = nullptr, *fbianma = nullptr, *fphone = nullptr, *ffax = nullptr, *flinker = nullptr,
              *flinkerphone = nullptr, *FYEWUYUAN = nullptr, *edFSMSNUMBER = nullptr, *femail = nullptr,
              *edQQ = nullptr, *fpostcode = nullptr, *faddress = nullptr;
    QRadioButton *rbcustomer = nullptr, *rbsupplier = nullptr;
    QLineEdit *edCINIQIANKUAN = nullptr, *edCQIANKUAN = nullptr, *edSINIQIANKUAN = nullptr, *edSQIANKUAN = nullptr;
    QPlainTextEdit *fmemo = nullptr;
    QLineEdit *edWX_OPENID[5] = {};
    QPushButton *sbWX[5] = {};
    QCheckBox *cbWX_AUTOMSG = nullptr;
    QPushButton *btnSave = nullptr, *btnExit = nullptr, *spCOPYandNEW = nullptr;

    void FormShow();
    void btnSaveClick();
    void spCOPYandNEWClick();
    // The WeChat-user button of slot 0..4.
    void WXUserClick(int slot);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void showPairOfType();
    void mirror(QLineEdit *from, QLineEdit *to);
    bool refuse(const QString &text, QWidget *focus, bool firstPage = true);
    bool save();

    bool m_shown = false;
    bool m_mirroring = false;
    bool m_arrearsEditable = false;      // the current values may change (new, or an administrator)
    QString m_loadedCurrentC, m_loadedCurrentS;
};

} // namespace tavrin
