// The master-data windows as drawn: every caption's characters are in the font and every caption
// fits its control at the default size. With TAVRIN_GRAB_DIR set, the windows are also grabbed.
#include "MasterDataFixture.h"
#include "masterdata/uniAddGuige.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniCustomerSelect.h"
#include "masterdata/uniModCustomer.h"
#include "masterdata/uniProduct.h"
#include "masterdata/uniProductSelect.h"
#include "masterdata/uniUnitGL.h"
#include "shell/CaptionCheck.h"

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// One merchant and one product are seeded first, so the list and picker windows each have a row to
// lay out; then each window is built, shown, checked and deleted in turn.
TEST_F(MasterDataTest, CaptionsAreDrawnAndFit)
{
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSType,FHide,FIndex) values(1,1,'1.1','张三商行','客户',0,1)\r\n"
         "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FCPUnit,FHide,FIndex) values(1,1,'1.1','可乐','500ml','瓶',0,1)");
    const QString grabDir = qEnvironmentVariable("TAVRIN_GRAB_DIR");
    // Each entry pairs a grab file name with a factory, so every window is made fresh inside the
    // loop rather than kept alive across checks.
    const QList<std::pair<const char *, std::function<QWidget *()>>> windows = {
        {"customer-list", [] { return new TfrmCustomer; }},
        {"product-list", [] { return new TfrmProduct; }},
        {"customer-picker", [] { return new TfrmCustomerSelect; }},
        {"product-picker", [] { return new TfrmProductSelect; }},
        {"units", [] { return new TfrmUnitGL; }},
        {"merchant-dialog", [] {
             auto *d = new TfrmModCustomer;
             // The class name is set before the dialog is shown, so whatever the dialog draws from
             // it is measured with real text.
             d->l_ClassName = "全部商户";
             return d;
         }},
        {"product-dialog", [] {
             auto *d = new TfrmAddGuige;
             d->l_ClassName = "全部商品";
             return d;
         }},
    };
    for (const auto &[name, make] : windows) {
        QWidget *w = make();
        // Delete-on-close is turned off so that the delete at the end of the loop is the only one.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Only list windows are resized to 1100 by 600; pickers and dialogs are checked at the
        // size they give themselves.
        if (qobject_cast<TfrmListBase *>(w))
            w->resize(1100, 600);
        w->show();
        processEvents();
        // describeProblems turns an empty problem list into an empty string, so any problem text
        // fails the check and is tagged with the window's name.
        EXPECT_EQ(shell::describeProblems(shell::checkCaptions(w)).toStdString(), "") << name;
        // Grabbing is optional: with TAVRIN_GRAB_DIR unset, no PNG is written.
        if (!grabDir.isEmpty()) {
            EXPECT_TRUE(shell::grabToPng(w, grabDir + "/" + name + ".png"));
        }
        delete w;
    }
}

} // namespace
