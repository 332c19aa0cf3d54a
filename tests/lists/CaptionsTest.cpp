// The class dialog and the list base as drawn: every caption's characters are in the font and
// every caption fits its control at the default size.
#include "ListsFixture.h"
#include "common/ui/uniAddClass.h"
#include "common/ui/uniListBase.h"
#include "shell/CaptionCheck.h"
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

class FullList : public TfrmListBase {
public:
    FullList()
    {
        setWindowTitle("客户订货单查询");
        setTitleText("客户订货单列表");
        setFeatures(SearchBox | FuzzyBox | DateRange | DateMenu | LastPeriods | StatusFilter | TickColumn);
        addView(51, "ZELMOR - 客户订货单查询");
    }
};

TEST_F(ListsTest, CaptionsAreDrawnAndFit)
{
    TfrmAddClass dlg;
    dlg.l_Caption = "职员分类";
    dlg.show();
    EXPECT_EQ(shell::describeProblems(shell::checkCaptions(&dlg)).toStdString(), "");

    FullList w;
    w.resize(1100, 600);
    w.show();
    EXPECT_EQ(shell::describeProblems(shell::checkCaptions(&w)).toStdString(), "");
}

} // namespace

namespace {

// With TAVRIN_GRAB_DIR set, grabs the list window with rows and the class dialog to PNG files.
TEST_F(ListsTest, GrabWindowsWhenAsked)
{
    const QString dir = qEnvironmentVariable("TAVRIN_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TAVRIN_GRAB_DIR to grab the windows";
    seedMasterData();
    FullList w;
    w.resize(1100, 600);
    w.show();
    {
        const ::tavrin::test::FixtureCalls own;
        w.ShowList("select NULL as FCHECK,FInterID,'DD-'||FInterID as FBillNo,'2026-03-01' as FDate,FCSName,"
                   "'未审核' as FBillStatus,3 as FQTY,2.5 as FPRICE,7.5 as FAMOUNT from "
                   "(select FItemID as FInterID,FCSName from picuslink)");
    }
    w.N7Click();
    EXPECT_TRUE(shell::grabToPng(&w, dir + "/list-base.png"));
    TfrmAddClass dlg;
    dlg.l_Caption = "商户分类";
    dlg.show();
    EXPECT_TRUE(shell::grabToPng(&dlg, dir + "/add-class.png"));
}

} // namespace
