// The window-thread rule held by the tests: a window's step that reads what its call did not read
// ahead fails the test that made it, naming the statement and the step; the same read named with the
// window's opening reads is served from them, and a test's own call under a FixtureCalls mark passes.
#include "ListsFixture.h"

#include "common/ui/uniListBase.h"
#include "platform/Guarded.h"
#include "server/uniComDataSrv.h"
#include "support/FixtureCalls.h"

#include <gtest/gtest-spi.h>

using namespace tavrin;
using namespace tavrin::test;

namespace windowthreadrule {

const QString kShopRead = QStringLiteral("select FCSName from picuslink where FItemID=1");

// A list whose opening step (FormShow, on the window thread) reads a customer's name, named among
// its opening reads or not.
class NamingList : public TfrmListBase {
public:
    explicit NamingList(bool readAhead) : m_readAhead(readAhead)
    {
        setFeatures(SearchBox);
        addView(3, "ZELMOR - 商户管理");
    }
    QString named;

protected:
    QStringList OpeningReads() const override { return m_readAhead ? QStringList{kShopRead} : QStringList{}; }
    void FormShow() override
    {
        TfrmListBase::FormShow();
        guarded("NamingList::FormShow", [&] { DATASRV_GetValue(kShopRead, named); });
    }

private:
    bool m_readAhead;
};

class WindowThreadRuleTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        if (!HasFatalFailure())
            seedMasterData();
    }
};

TEST_F(WindowThreadRuleTest, AWindowStepsUnservedReadFailsTheTestServedOneAndOwnCallsPass)
{
    NamingList unserved(false);
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter caught(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        unserved.show();
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string said = failures.GetTestPartResult(0).message();
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    for (const char *part : {"DATASRV_GET_ONLYVALUE", "where FItemID=1", "step: NamingList::FormShow"})
        EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
    EXPECT_EQ(unserved.named, "华东贸易") << "the call itself still goes";

    NamingList served(true);
    served.show();
    EXPECT_EQ(served.named, "华东贸易");
    QString own;
    EXPECT_TRUE(fixtureCall([&] { return DATASRV_GetValue(kShopRead, own); }));
    EXPECT_EQ(own, "华东贸易");
}

} // namespace windowthreadrule
