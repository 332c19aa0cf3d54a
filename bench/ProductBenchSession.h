#pragma once
// The session of the product benchmarks: a copy of the data set on the test cloud, logged in as
// its super user, with 50,000 products in 200 classes (10 top classes with 19 sub-classes each).
// Product n: class n%200+1, name "商品<n>", spec "G<n%50>", stock n%500.
#include "BenchSession.h"

#include "server/uniComDataSrv.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace tavrin::bench {

inline bool setUpProductSession(const QString &name, QString *error)
{
    if (!loginToFreshSession(name, error))
        return false;
    QString hint;
    const QString classes = QStringLiteral(
        "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) "
        "with recursive s(n) as (select 2 union all select n+1 from s where n<10) "
        "select n,0,n||'.','大类'||n,n,0,1,0 from s\r\n"
        "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) "
        "with recursive s(n) as (select 11 union all select n+1 from s where n<200) "
        "select n,(n-11)%10+1,((n-11)%10+1)||'.'||n||'.','分类'||n,n,0,1,0 from s\r\n"
        "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,FCPXHGG,FCPUnit,FCPNAME_QUANPIN,"
        "FCPNAME_JIANPIN,FRetailPrice,FWholesalePrice,FStockQty,FHide,FIndex) "
        "with recursive s(n) as (select 1 union all select n+1 from s where n<50000) "
        "select n,n%200+1,(select FNumber from cqproductclass where FClassID=n%200+1)||n,'P'||n,'69'||(10000000+n),"
        "'商品'||n,'G'||(n%50),'个','shangpin'||n,'SP'||n,n%97+0.5,n%89+0.25,n%500,0,n from s");
    if (!DATASRV_ExecBatch(classes, hint)) {
        *error = QStringLiteral("bench rows not created: ") + hint;
        return false;
    }
    return true;
}

// Lets the window thread handle what is pending.
inline void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

} // namespace tavrin::bench
