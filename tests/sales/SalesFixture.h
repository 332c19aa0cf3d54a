#pragma once
// The sales windows against the test cloud: documents (DocumentTest) with the sales windows
// registered, a few products and a customer, and helpers that open and fill a delivery note the way
// a user does (customer box, typed cells, picker and barcode events, the toolbar actions).
#include "support/DocumentFixture.h"
#include "support/DataSetFile.h"
#include "support/TestProxy.h"

#include "common/QtPrint.h"

#include "common/bill/BillLinesModel.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/WindowRegistry.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/ui/bill/TBillTotals.h"
#include "finance/uniSaleShoukuan.h"
#include "sales/RegisterSalesWindows.h"
#include "sales/uniSaleBill.h"
#include "server/RpcTransport.h"
#include "server/uniData.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace tavrin::test {

class SalesTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterSalesWindows();
        a = addProduct("A001", "螺丝", "M3", "12.50", "10", "6900001", "100");
        b = addProduct("B002", "螺母", "M4", "3", "0", "6900002", "50");
        c = addProduct("C003", "垫片", "小", "1.5", "0", "6900003", "20");
        cs = addCustomer("张三", "ZS", "8");
    }

    void TearDown() override
    {
        for (auto &w : m_windows)
            delete w.data();
        m_windows.clear();
        DocumentTest::TearDown();
    }

    // Opens a delivery note as the main window and the lists do; shown and active, and what its
    // opening read is shown (on a slow line the window waits for it first).
    TfrmSaleBill *open(const QString &id = QStringLiteral("0"))
    {
        auto *w = qobject_cast<TfrmSaleBill *>(OpenDocument(QStringLiteral("TfrmSaleBill"), id));
        EXPECT_TRUE(w);
        if (!w)
            return nullptr;
        m_windows << w;
        w->activateWindow();
        waitFor([w] { return w->isActiveWindow(); }, 2000);
        // Its opening's read answered (a click meanwhile is not taken).
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        return w;
    }

    static void setCustomer(TfrmSaleBill *w, const QString &id, const QString &name)
    {
        w->edcs->setText(name);
        SetCustomerId(w->edcs, id);
    }
    static int col(TfrmSaleBill *w, const char *field) { return w->lines()->column(QString::fromLatin1(field)); }
    static bool type(TfrmSaleBill *w, int row, const char *field, const QString &text)
    {
        return w->advgrid->commitCell(row, col(w, field), text);
    }
    static QString cellOf(TfrmSaleBill *w, int row, const char *field)
    {
        return w->lines()->cell(row, QString::fromLatin1(field));
    }
    // The customer by name; A by code, B by the picker's event, C by the barcode box; quantities 2, 3, 4.
    void fillThreeLines(TfrmSaleBill *w)
    {
        // The customer typed and the box left, as a user chooses one.
        w->edcs->setFocus();
        w->edcs->setText(QStringLiteral("张三"));
        w->edcsaddress->setFocus();
        ASSERT_TRUE(TAVRIN_WAIT(CustomerIdOf(w->edcs) == cs));
        ASSERT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
        ASSERT_TRUE(type(w, 0, "FQTY", QStringLiteral("2")));
        ASSERT_TRUE(PostAddProduct(QPointer<QWidget>(w), b));
        ASSERT_TRUE(TAVRIN_WAIT(w->lines()->productId(1) == b));
        ASSERT_TRUE(type(w, 1, "FQTY", QStringLiteral("3")));
        w->edtiaoma->setText(QStringLiteral("6900003"));
        emit w->edtiaoma->returnPressed();
        ASSERT_TRUE(TAVRIN_WAIT(w->lines()->productId(2) == c));
        ASSERT_TRUE(type(w, 2, "FQTY", QStringLiteral("4")));
    }
    bool saved() const { return ui.texts().contains(QStringLiteral("发货单保存成功。")); }

public:
    qint64 a = 0, b = 0, c = 0;
    QString cs;

private:
    QList<QPointer<QWidget>> m_windows;
};

// The sales windows behind the test proxy (TestProxy.h), which can lose a reply or take the line
// down; direct() reads a figure past it. New documents stay after a save (AutoNewBill off), points
// are off, and the account 银行A (id 5) takes receipts.
class LineTest : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        gSysParas.set(SysPara::IFJIFENGUANLI, QStringLiteral("0"));
        gSysParas.set(SysPara::AutoNewBill, QStringLiteral("0"));
        ASSERT_TRUE(exec("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',0,0)"));
        m_proxy = std::make_unique<TestProxy>(ports().data);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
    }
    void TearDown() override
    {
        if (m_readMs > 0)
            frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        dropKeptConnections();
        m_proxy.reset();
        SalesTest::TearDown();
    }
    // A reply the proxy holds is waited for until the test releases it, however slow the machine:
    // the read time-out is far beyond the test's length (until the test ends).
    void heldRepliesWaitForTheRelease()
    {
        if (m_readMs == 0)
            m_readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), 30 * 60 * 1000);
    }
    // A new note of 张三: A001 x 2, ready to save.
    TfrmSaleBill *filledNote()
    {
        TfrmSaleBill *w = open();
        if (!w)
            return nullptr;
        setCustomer(w, cs, QStringLiteral("张三"));
        EXPECT_TRUE(type(w, 0, "FBIANMA", QStringLiteral("A001")));
        EXPECT_TRUE(type(w, 0, "FQTY", QStringLiteral("2")));
        return w;
    }
    // A new receipt of 2.00 from 张三 into 银行A, shown and ready to save (the caller deletes it).
    TfrmSaleShoukuan *filledReceipt()
    {
        auto *receipt = new TfrmSaleShoukuan;
        receipt->setAttribute(Qt::WA_DeleteOnClose, false);
        receipt->show();
        processEvents();
        EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(receipt)));   // opened: its lists filled
        receipt->edcs->setText(QStringLiteral("张三"));
        SetCustomerId(receipt->edcs, cs);
        receipt->edaccount->setEditText(QStringLiteral("银行A"));
        receipt->edamount->setText(QStringLiteral("2"));
        return receipt;
    }
    // A figure read past the proxy.
    QString direct(const QString &sql)
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        const QString v = value(sql);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_proxy->port()));
        return v;
    }

    std::unique_ptr<TestProxy> m_proxy;
    int m_readMs = 0;
};

} // namespace tavrin::test
