// The purchase bill list driven as a user: a saved bill is found, a double-click opens it in the
// purchase bill window, and "打印" offers the templates of its print kind.
#include "support/DocumentFixture.h"

#include "common/ui/bill/TfrmBillBase.h"
#include "common/ui/uniBillPrintSelect.h"
#include "platform/ui/ModalSeam.h"
#include "purchasing/PurchaseBillList.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "purchasing/uniProcureBill.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "support/OpenWindows.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

using namespace tavrin;
using namespace tavrin::test;

namespace purchase_bill_list_test {

// Supplier 华东 (id 2).
class PurchaseBillListTest : public DocumentTest {
protected:
    // Registers the purchasing windows so that the double-click below can open a bill window. It
    // also inserts supplier id 2, which saveNote below uses as the bill's merchant "2".
    void SetUp() override
    {
        DocumentTest::SetUp();
        // A fatal failure in the base setup means there is no data set, so the registration and
        // the insert are skipped.
        if (HasFatalFailure())
            return;
        RegisterPurchasingWindows();
        ASSERT_TRUE(exec("insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FSQIANKUAN) "
                         "values(2,'华东','供应商',0,1000)"));
    }
    void TearDown() override
    {
        // Closes the bill window that the double-click opened before the base fixture tears down
        // its data.
        closeDocumentWindows();
        DocumentTest::TearDown();
    }
};

TEST_F(PurchaseBillListTest, OpensTheBillAndPrintsItsKind)
{
    const qint64 p = addProduct("A001", "螺丝", "M3", "2");
    // Saves a kind-112 bill for supplier 2 with one line of product p. The returned id is what the
    // list's FInterID column and the opened window's l_InterID are compared with.
    const QString bill = saveNote(112, "2", {{p, "3", "2"}});
    Tfrmjinhuobillmanagement w;
    w.show();
    processEvents();
    w.sbsearchClick();
    ASSERT_EQ(w.ShownTexts("FInterID"), QStringList{bill});

    // The double-click acts on the current record, so row 0 is selected first.
    ASSERT_TRUE(w.GR()->SetRecNo(0));
    w.GRDVContentCellDblClick();
    ASSERT_EQ(openWindows<TfrmProcureBill>().size(), 1);
    EXPECT_EQ(openWindows<TfrmProcureBill>().first()->l_InterID, bill);

    int kind = 0;
    // Answers each modal dialog instead of waiting for a user. Only a print-select dialog records
    // its l_GongnengID, so kind stays 0 if none appears. Every dialog is deleted and 0 is
    // returned.
    ui::ScopedModalDriver driver([&](QDialog *d) {
        if (auto *pr = qobject_cast<Tfrmbillprintselect *>(d))
            kind = pr->l_GongnengID;
        d->deleteLater();
        return 0;
    });
    ASSERT_TRUE(w.NPrint);
    w.NPrint->trigger();
    EXPECT_EQ(kind, 4102);
}

} // namespace purchase_bill_list_test
