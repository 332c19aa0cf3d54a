#pragma once
// The finance windows and statements against the test cloud: a fresh copy of the data set as after
// a login (DocumentTest), logged in as its super user (an administrator).
#include "support/DocumentFixture.h"
#include "support/FixtureCalls.h"

#include "common/bill/MoneyBill.h"

#include <QString>
#include <gtest/gtest.h>

namespace tavrin::test {

class FinanceTest : public DocumentTest {
protected:
    static double number(const QString &sql)
    {
        bool ok = false;
        const double d = value(sql).toDouble(&ok);
        EXPECT_TRUE(ok) << sql.toStdString();
        return d;
    }
    static int count(const QString &sql)
    {
        const ::tavrin::test::FixtureCalls own;
        int n = -1;
        EXPECT_TRUE(DATASRV_GetRecordCount(sql, n)) << sql.toStdString();
        return n;
    }
    // The money documents' world: numbering by prefix and day, customer 张三 owing 500, supplier 华东
    // owed 1000, account 银行A (id 5) at 0.
    static void seedMoney()
    {
        gSysParas.set(SysPara::BILLNOSTYLE, QStringLiteral("6"));
        gSysParas.set(SysPara::BILLNODECIMAL, QStringLiteral("4"));
        gSysParas.set(SysPara::BEGINBILLNO, QStringLiteral("0"));
        exec("insert into picuslink(FItemID,FCSName,FCSType,FCQIANKUAN,FSQIANKUAN) values"
             "(1,'张三','客户',500,0),(2,'华东','供应商',0,1000)\r\n"
             "insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',0,0)");
    }
    // A money document's press as another computer makes it (as this session's user): its one
    // read and its batch, sent. text: the refusal, or the batch's hint when it was refused.
    struct MoneyAnswer {
        bool ok = false;
        QString text, notice;
        QString id, billNo;   // a save: the document's id and number
    };
    static MoneyAnswer moneyPress(int kind, MoneyPress press, const QString &id, const MoneyBillEntry &entry = {},
                                  const QString &version = {})
    {
        const ::tavrin::test::FixtureCalls own;
        MoneyPressInput in = MoneyPressInput::ofSession(press, id);
        in.entry = entry;
        in.version = version;
        const MoneyPressPlan plan = PlanMoneyPress(kind, in);
        MoneyAnswer a;
        if (!plan.ok()) {
            a.text = plan.refusal;
            return a;
        }
        a.ok = DATASRV_ExecBatch(plan.batch(), a.text);
        a.notice = plan.notice;
        a.id = plan.id;
        a.billNo = plan.billNo;
        if (a.ok && plan.isNew) {
            // A new document's id and number are those its batch drew and answered.
            const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(a.text);
            a.id = drawn ? drawn->id : QString();
            a.billNo = drawn ? drawn->billNo : QString();
            a.text.clear();
        }
        return a;
    }
    static MoneyAnswer saveMoney(int kind, const QString &id, const MoneyBillEntry &entry)
    {
        return moneyPress(kind, MoneyPress::Save, id, entry);
    }
    static MoneyAnswer auditMoney(int kind, const QString &id) { return moneyPress(kind, MoneyPress::Audit, id); }
    static MoneyAnswer reverseMoney(int kind, const QString &id) { return moneyPress(kind, MoneyPress::Reversal, id); }
    // Makes the logged-in user an ordinary user who holds only these codes.
    static void ordinaryUserWith(const QList<int> &codes)
    {
        gIfAdmin = QStringLiteral("0");
        QStringList rows;
        for (int c : codes)
            rows << QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,%2)")
                        .arg(gUserID)
                        .arg(c);
        if (!rows.isEmpty())
            exec(rows.join("\r\n"));
    }
};

// The finance windows in the money documents' world (seedMoney).
class SeededFinanceTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        seedMoney();
    }
};

} // namespace tavrin::test
