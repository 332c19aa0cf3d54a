#pragma once
// "产品库": the product picker of the goods documents. The caller passes its document window as
// parent and as l_BILLHANDLE and shows the picker modally; for each product taken the picker posts
// the "add product" event (TAddProductEvent, 3026) with its FModelID to that window: a double-click
// takes one row and the picker stays open, "批量选择" takes the ticked rows in record order and closes
// when any was ticked. The picker never writes data.
//
//   auto *picker = new TfrmProductSelect(this);   // this: the document, also when it stays on top
//   picker->l_BILLHANDLE = this;
//   ui::execModal(picker);                         // it deletes itself when closed
#include "common/ui/uniListBase.h"

#include <QPointer>

class QPushButton;

namespace tavrin {

class TfrmProductSelect : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmProductSelect(QWidget *parent = nullptr);

    QPointer<QWidget> l_BILLHANDLE;   // the receiver of the events
    QString l_CSNAME;                 // the document's customer (kept, not used)
    QString l_SQLSTR;                 // a search text to run at once
    int l_SelClassID = 0;             // the class to preselect (when PRODUCTSELECTED is "0")

    QPushButton *spbatchselect = nullptr;   // "批量选择"
    QPushButton *sbexit = nullptr;          // "关闭 "

    // Makes this the picker the entry grids of the goods documents open (TBillGrid's "…"):
    // created with the document as parent and receiver, shown modally, gone when closed.
    static void InstallProductPicker();

    // A double-click on a row: posts its product.
    void GRDVDblClick();
    // Posts every ticked product in record order; closes when any row was ticked.
    void spbatchselectClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
    void FormShow() override;
};

} // namespace tavrin
