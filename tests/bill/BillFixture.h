#pragma once
// Shared fixture of the line tests: the document fixture (DocumentTest) with a few products, the
// system parameters the line steps read, and a test host window (BillGridHost) per kind.
#include "common/QtPrint.h"
#include "support/FixtureCalls.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/BillGridHost.h"
#include "support/DocumentFixture.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <memory>

namespace tavrin::test {

class BillTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // The line steps' parameters beyond the fixture's (rounding to 0.00, prices saved, no cache).
        gSysParas.set(SysPara::AutoGetSaveJHPrice, QStringLiteral("1"));
        gSysParas.set(SysPara::FHPriceSource, QStringLiteral("零售价"));
        gSysParas.set(SysPara::MATERIALTOCOLUMN, QStringLiteral("数量列"));
        gSysParas.set(SysPara::TUIDAOSUANFA, QStringLiteral("0"));
        gSysParas.set(SysPara::GuigeToQtyFM, QStringLiteral("1"));
        gSysParas.set(SysPara::TIAOMAINPUTQTY, QString());
        // Products: 1 and 2 by code and barcode, 3 and 4 share the code DUP, 5 has no model text (规格),
        // 6 is hidden.
        exec(QStringLiteral(
            "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,"
            "FRetailPrice,FWholesalePrice,FInPrice,FCBPrice,FStockQty,FLinkProperty1,FCPNAME_QUANPIN,FHide) values"
            "(1,1,'1.1','P001','6901','螺丝','M3','个',12.5,10,8,7,100,'不锈钢','luosi',0),"
            "(2,1,'1.2','P002','6902','螺母','M3','个',3,2.5,2,1.5,null,'','luomu',0),"
            "(3,1,'1.3','DUP','6903','垫片','小','包',1,1,1,1,5,'','dianpian',0),"
            "(4,1,'1.4','DUP','6904','垫片','大','包',2,2,2,2,5,'','dianpian',0),"
            "(5,1,'1.5','P005','6905','扳手','','把',30,28,20,18,3,'','banshou',0),"
            "(6,1,'1.6','P006','6906','旧钳子','','把',9,9,9,9,0,'','jiuqianzi',1)\r\n"
            "insert or ignore into cqUnit(FItemID,FName) values(1,'个'),(2,'包'),(3,'把')"));
    }

    void TearDown() override
    {
        host.reset();
        DocumentTest::TearDown();
    }

    // A shown host window of a kind with 10 data rows, in edit state.
    BillGridHost &open(int kind, int rowCount = 11)
    {
        host = std::make_unique<BillGridHost>(kind);
        host->show();
        host->activateWindow();
        EXPECT_TRUE(TAVRIN_WAIT(host->isActiveWindow()));
        EXPECT_TRUE(host->start(rowCount));
        return *host;
    }

    // Types text into a cell and leaves it, as the delegate does.
    bool type(int row, const char *field, const QString &text)
    {
        return host->grid->commitCell(row, host->column(field), text);
    }

    // The products cached (DOWNLOADZILIAO "1") or read from the server.
    void useCache(bool on)
    {
        const ::tavrin::test::FixtureCalls own;
        gSysParas.set(SysPara::DOWNLOADZILIAO, on ? QStringLiteral("1") : QStringLiteral("0"));
        if (on) {
            DATASRV_LoadProductCache();
            ASSERT_TRUE(gProductCache && gProductCache->isActive());
        }
    }

    std::unique_ptr<BillGridHost> host;
};

} // namespace tavrin::test
