#pragma once
// The money document lists: receipts "收款单查询" (4103), payments "付款单查询" (4104) and
// income/expense documents "现金收支单查询" (4105). Each is a row of the document-list base; the
// income/expense list switches its query, kind and rights with the radio buttons "记收入" / "记支出"
// and opens a row by its FTYPE.
#include "common/ui/DocumentListBase.h"

class QRadioButton;

namespace tavrin {

DocumentListSpec ReceiptListSpec();
DocumentListSpec PaymentListSpec();
// Kinds: income (150) first, expense (151) second.
DocumentListSpec IncomeExpenseListSpec();

class Tfrmshoukuanmanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmshoukuanmanagement(QWidget *parent = nullptr);
};

class Tfrmfukuanmanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmfukuanmanagement(QWidget *parent = nullptr);
};

class Tfrmshouzhimanagement : public TfrmDocumentListBase {
    Q_OBJECT
public:
    explicit Tfrmshouzhimanagement(QWidget *parent = nullptr);

    QRadioButton *rbshouru = nullptr;   // "记收入" (selected at start)
    QRadioButton *rbzhichu = nullptr;   // "记支出"

protected:
    QString QueryHead() const override;
    const DocumentKindActions *CurrentKind() const override;
    const DocumentKindActions *RowKind() override;

private:
    void radioClick();
};

} // namespace tavrin
