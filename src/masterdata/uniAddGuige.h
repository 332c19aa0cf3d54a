#pragma once
// "商品资料": the modal dialog that creates or edits one product (cqproduct) on the edit-dialog base.
// The list sets l_IFNEW, l_ModelID ("0" when new) and the selected class (l_ClassID, l_ClassName,
// l_ClassNumber), shows it modally and reads l_IFOK.
//
// Stock: a new product starts with current = initial stock (typing in one fills the other). Later
// only an administrator may change the current stock, and a change moves FStockQty and FINIStockQty
// by the difference typed minus loaded (rounded with the quantity precision) on the server, so what
// audits moved while the dialog was open is kept. The photo is uploaded and cleared on the waiting
// road (only for a saved product); the dialog downloads it anew when it opens, with its row.
#include "masterdata/MasterEditDialog.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmAddGuige : public TfrmMasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmAddGuige(QWidget *parent = nullptr);

    static constexpr int kShortHeight = 378;
    static constexpr int kTallHeight = 515;

    // In (with l_IFNEW of the base); l_IFOK out.
    QString l_ModelID = QStringLiteral("0");

    QLineEdit *edBianma = nullptr, *edtiaoma = nullptr, *edname = nullptr, *edXHGG = nullptr;
    QComboBox *edUnit = nullptr;
    QPushButton *sbunitmanagement = nullptr;   // "..."
    QLineEdit *edRetailPrice = nullptr, *edWholesalePrice = nullptr, *edinprice = nullptr, *edcbprice = nullptr,
              *edlowestprice = nullptr;
    QLabel *lblLowestPrice = nullptr;
    QLineEdit *edMinstock = nullptr, *edMaxstock = nullptr, *edStockQty = nullptr, *edINIStockQty = nullptr;
    QLineEdit *edCPJIFEN = nullptr;
    QGroupBox *gbLinkProperty = nullptr;       // "关联属性"
    QLineEdit *edLinkProperty[5] = {};
    QPlainTextEdit *edCPMEMO = nullptr;
    QLabel *iphoto = nullptr;
    QPushButton *sbaddphoto = nullptr, *sbclearphoto = nullptr, *sbmore2 = nullptr;
    QPushButton *btnSave = nullptr, *btnExit = nullptr, *spCOPYandNEW = nullptr;

    void btnSaveClick() { saveClick(); }
    void spCOPYandNEWClick() { copyAsNew(); }
    void sbaddphotoClick();
    void sbclearphotoClick();
    // "扩展属性": 378 <-> 515 pixels, kept in [FORMSHOW] PRODUCTEXPAND.
    void sbmore2Click();
    void sbunitmanagementClick();
    bool hasPhoto() const;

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
    void loadUnits();
    void mirror(QLineEdit *from, QLineEdit *to);
    void setExpanded(bool tall);
    bool stockCounts() const;

    bool m_admin = false;
    bool m_mirroring = false;
};

} // namespace tavrin
