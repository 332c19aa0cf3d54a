#pragma once
// "商户资料": the modal dialog that creates or edits one merchant (customer or supplier) of picuslink,
// on the edit-dialog base: each field is declared once in the binder, checks run in the order of
// the declarations, and an edit writes only the columns that changed. The list sets l_IFNEW,
// l_ItemID ("0" when new) and the selected class (l_ClassID, l_ClassName, l_ClassNumber), shows
// it modally and reads l_IFOK (and l_ItemID, the saved id). A merchant that cannot be read for
// editing shows the read-failure text and leaves "保存" disabled.
//
// Arrears: a customer keeps a receivable pair (current FCQIANKUAN, opening FCINIQIANKUAN), a supplier
// a payable pair (FSQIANKUAN, FSINIQIANKUAN). A new merchant starts with current = opening (typing in
// one fills the other). Later only an administrator may change the current value, and a change
// moves both columns of the pair by the difference typed minus loaded on the server
// (col=IfNull(col,0)+(d)), so arrears that audits moved while the dialog was open are kept. An edit
// that leaves the current value alone does not write the pair at all.
#include "masterdata/MasterEditDialog.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavrin {

class TfrmModCustomer : public TfrmMasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmModCustomer(QWidget *parent = nullptr);

    // In (with l_IFNEW of the base); l_ItemID is also out, with l_IFOK.
    QString l_ItemID = QStringLiteral("0");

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

    void btnSaveClick() { saveClick(); }
    void spCOPYandNEWClick() { copyAsNew(); }
    // The WeChat-user button of slot 0..4.
    void WXUserClick(int slot);

protected:
    void prepareMode(bool isNew) override;
    QStringList openingReads(bool isNew) const override;
    void enteredNewMode() override;
    void rowRead(const DataSet &row) override;
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override;
    QStringList companionStatements(bool isNew, const QString &key) override;
    std::optional<MasterCache> reloadedCache() const override;
    QWidget *firstField() const override;

private:
    void declareFields();
    void showPairOfType();
    void mirror(QLineEdit *from, QLineEdit *to);
    // The arrears pair of a type counts: that type is chosen, and the values may change (a new
    // merchant, or an administrator).
    bool pairCounts(bool customer) const;

    bool m_mirroring = false;
    bool m_admin = false;
};

} // namespace tavrin
