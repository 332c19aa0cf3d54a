// A receipt's or payment's save whose merchant name was typed and not chosen: the name is looked up
// off the window thread first, then the save goes on with what was chosen. Against a data server
// that never answers the window keeps its pulse and one box names it; a name no merchant has is
// refused, declined or added as leaving the box does it.
#include "FinanceFixture.h"
#include "support/SilentServer.h"

#include "common/ui/WaitingWrite.h"
#include "common/ui/bill/CustomerBox.h"
#include "finance/uniProcureFukuan.h"
#include "finance/uniSaleShoukuan.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace receiptmerchantlookuptest {

class ReceiptLookupTest : public SeededFinanceTest {
protected:
    void TearDown() override
    {
        gIfAdmin = QStringLiteral("1");
        SeededFinanceTest::TearDown();
    }
    // A new document of the kind, opened, with the merchant's name typed (not chosen), an account
    // and an amount: ready to save.
    static std::unique_ptr<TfrmMerchantMoneyBill> typed(int kind, const QString &name)
    {
        std::unique_ptr<TfrmMerchantMoneyBill> w;
        if (kind == billkind::Receipt)
            w = std::make_unique<TfrmSaleShoukuan>();
        else
            w = std::make_unique<TfrmProcureFukuan>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        w->edcs->setText(name);
        EXPECT_EQ(CustomerIdOf(w->edcs), "0");
        w->edaccount->setEditText(QStringLiteral("银行A"));
        w->edamount->setText(QStringLiteral("25"));
        return w;
    }
};

using SilentReceiptLookupTest = WithSilentDataServer<ReceiptLookupTest>;

// The look-up meets the silent server: the window keeps its pulse, one box names it, nothing is
// stored; once the server answers, the next press stores the document once, for the merchant typed.
TEST_F(SilentReceiptLookupTest, TheTypedNamesLookUpKeepsTheWindowAnsweringAndTheNextSaveStoresOnce)
{
    struct Case {
        const char *name;
        int kind;
        QString merchant, merchantId, table;
        bool clerk;
    };
    const Case cases[] = {
        {"receipt, the owner", billkind::Receipt, "张三", "1", "cqsaleshoukuan", false},
        {"payment, a clerk", billkind::Payment, "华东", "2", "cqcgfukuan", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clerk)
            ordinaryUserWith({110411, 120411});
        std::unique_ptr<TfrmMerchantMoneyBill> w = typed(c.kind, c.merchant);
        silent();
        ui.clear();
        w->spsavebill->click();
        ASSERT_NO_FATAL_FAILURE(ExpectWaitedAndToldOnce(w.get(), ui, w->windowTitle()));
        EXPECT_EQ(w->l_InterID, "0");
        EXPECT_EQ(w->edcs->text(), c.merchant) << "the typed name stays";

        speaking();
        EXPECT_EQ(count("select * from " + c.table), 0) << "nothing stored";
        ui.clear();
        w->spsavebill->click();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_EQ(ui.texts(), QStringList{w->kindName() + "保存成功。"});
        EXPECT_EQ(count("select * from " + c.table + " where FCSID=" + c.merchantId), 1);
        EXPECT_EQ(CustomerIdOf(w->edcs), c.merchantId);
        gIfAdmin = QStringLiteral("1");
    }
}

// A name no merchant has, typed and saved at once: without the right to add merchants it is refused
// in the box's words and the save asks for the customer; with it the user is asked, No empties the
// box, Yes adds the customer once and the save goes on and stores the receipt for him.
TEST_F(ReceiptLookupTest, ANameNoMerchantHasIsRefusedDeclinedOrAddedBeforeTheSave)
{
    const QString refusal = QStringLiteral("此客户资料不存在，请先在资料库中添加！");
    const QString question = QStringLiteral("此客户资料不存在，是否马上添加到资料库中？");
    const QString required = QStringLiteral("必须输入【客户名称】！");
    struct Case {
        const char *name;
        std::function<void()> as;
        int answer;
        QStringList texts;
        int stored;
    };
    const QList<Case> cases{
        {"no right to add", [] { ordinaryUserWith({110411}); }, ui::Ok, {refusal, required}, 0},
        {"declined", [] {}, ui::No, {question, required}, 0},
        {"added", [] {}, ui::Yes, {question, QStringLiteral("收款单保存成功。")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.as();
        std::unique_ptr<TfrmMerchantMoneyBill> w = typed(billkind::Receipt, QStringLiteral("李四"));
        ui.clear();
        ui.answer(c.answer);
        w->spsavebill->click();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w.get())));
        EXPECT_EQ(ui.texts(), c.texts);
        EXPECT_EQ(count("select * from cqsaleshoukuan"), c.stored);
        EXPECT_EQ(count("select * from picuslink where FCSName='李四'"), c.stored);
        if (c.stored)
            EXPECT_EQ(value("select FCSID from cqsaleshoukuan"), value("select FItemID from picuslink where FCSName='李四'"));
        else
            EXPECT_TRUE(w->edcs->text().isEmpty());
        gIfAdmin = QStringLiteral("1");
    }
}

} // namespace receiptmerchantlookuptest
