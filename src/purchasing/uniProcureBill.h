#pragma once
// "进货单": the purchase bill (document kind 112) on the goods-document base. Beside the base it has
// the supplier side of the merchant box, a number box that is never typed into, no header discount
// (rate 100, discounted total = the amount), the handler (edjingshou, stored in fjingshou), the
// paid and unpaid marks (audit right), the quick payment and the save notice to WeChat. The merchant
// box (policy 112) shows the payable in lCSQK ("应付账款：￥").
#include "common/ui/bill/TfrmGoodsBillBase.h"

class QAction;
class QComboBox;
class QPushButton;

namespace tavrin {

class TfrmProcureBill : public TfrmGoodsBillBase {
    Q_OBJECT
public:
    explicit TfrmProcureBill(QWidget *parent = nullptr);

    QComboBox *edjingshou = nullptr;       // "经手人:"
    QPushButton *btnquickfukuan = nullptr; // "快捷付款"
    QAction *NWEIFUKUAN = nullptr;         // "标记本单为未付款（需审核权限）"
    QAction *NYIFUKUAN = nullptr;          // "标记本单为已付款（需审核权限）"

public slots:
    void NWEIFUKUANClick();
    void NYIFUKUANClick();
    // The quick payment's history window for this bill; afterwards payable and paid mark again.
    void btnquickfukuanClick();

protected:
    QStringList showReads() const override;
    void prepareShow() override;
    void prepareNewDocument(bool fromNewButton) override;
    QString numberingCode(bool definitive) const override;
    QString newFlagText() const override;
    void afterSave() override;

private:
    void setPaymentFlag(const QString &flag);
};

} // namespace tavrin
