#pragma once
// Shared fixture of the list tests: a fresh data set per test (CloudTest) with a few customers,
// suppliers and products, and helpers to run SQL.
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "support/CloudFixture.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>

namespace tavrin::test {

class ListsTest : public CloudTest {
protected:
    // Customers 1..4 and supplier 5; products 1..4 (two share the name 螺丝).
    void seedMasterData()
    {
        exec(QStringLiteral(
            "insert into picuslink(FItemID,FParentID,FCSNumber,FCSBianma,FCSName,FCSPhone,FCSAddress,FCSType,"
            "FCQIANKUAN,FSQIANKUAN,FHide,FIndex) values"
            "(1,1,'1.1','C001','华东贸易','021-1','上海 浦东','客户',120.5,0,0,1),"
            "(2,1,'1.2','C002','O''Neil 五金','010-2','北京','客户',0,0,0,2),"
            "(3,1,'1.3','C003','华南五金','020-3','广州 天河','客户',30,0,0,3),"
            "(4,1,'1.4','C004','停用客户','','','客户',0,0,1,4),"
            "(5,1,'1.5','S001','东方供应','0755-5','深圳','供应商',0,88,0,5)\r\n"
            "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,"
            "FStockQty,FCBPrice,FInPrice,FLOWESTPRICE,FCPNAME_QUANPIN,FHide) values"
            "(1,1,'1.1','P001','690001','螺丝','M3','个',100,0.5,0.4,0.6,'luosi',0),"
            "(2,1,'1.2','P002','690002','螺丝','M4','个',50,0.7,0.6,0,'luosi',0),"
            "(3,1,'1.3','P003','690003','O''Ring 垫圈','大','包',8,2,1.5,0,'dianquan',0),"
            "(4,1,'1.4','P004','690004','旧货','','个',0,0,0,0,'jiuhuo',1)"));
    }
};

} // namespace tavrin::test
