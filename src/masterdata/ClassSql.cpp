/*
 * Holds the merchant, product and staff class lists as data rows and builds every SQL text a class
 * list needs from one of them. Each row is built once by its helper and kept in a function-local
 * static. The builders splice the row's table and column names together with the values. Ids enter
 * as bare decimals through n(), and text enters through SqlQuote. NextId turns GetMaxPlusOne into
 * a number for new ids and indexes.
 */
#include "masterdata/ClassSql.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/uniComDataSrv.h"

namespace tavrin::masterdatasql {

namespace {

// Writes an id as bare decimal text. This is how ids enter the statements below without quotes.
QString n(qint64 v) { return QString::number(v); }

// The merchant row: tree kind 2, classes in picuslinkclass, members in picuslink filed under
// FParentID. Module 1003 gives the rights 100311, 100312 and 100313 through addCode, deleteCode
// and printCode.
ClassRow merchantRow()
{
    ClassRow r;
    r.classTable = QStringLiteral("picuslinkclass");
    r.treeKind = 2;
    // IfNull makes a class with a NULL FHide count as visible; only a non-zero FHide hides it.
    r.treeSQL = QStringLiteral(" select * from picuslinkclass where IfNull(FHide,0)=0 order by FIndex ");
    r.memberTable = QStringLiteral("picuslink");
    r.memberId = QStringLiteral("FItemID");
    r.memberClass = QStringLiteral("FParentID");
    r.memberNumber = QStringLiteral("FCSNumber");
    r.memberName = QStringLiteral("FCSNAME");
    r.searchColumns = {QStringLiteral("fCSname"),   QStringLiteral("fCSphone"),        QStringLiteral("FCSBianma"),
                       QStringLiteral("fCSaddress"), QStringLiteral("fCSlinker"),       QStringLiteral("fCSfax"),
                       QStringLiteral("FCSNAME_QUANPIN"), QStringLiteral("FCSNAME_JIANPIN"), QStringLiteral("FCSEmail")};
    r.searchOrder = QStringLiteral(" order by FCSName asc,FItemID asc ");
    // Deleting a merchant first runs this query; any row it returns means the merchant is in use.
    r.usageSQL = &MerchantUsageSQL;
    r.module = 1003;
    r.topCaption = QStringLiteral("商户大类");
    r.subCaption = QStringLiteral("商户分类");
    r.addTopButton = QStringLiteral("新增商户大类");
    r.addSubButton = QStringLiteral("新增商户分类");
    r.renameButton = QStringLiteral("编辑商户分类");
    r.deleteClassButton = QStringLiteral("删除商户分类");
    r.printMenu = QStringLiteral("打印客户资料");
    r.printKind = 1003;
    r.logAddTop = QStringLiteral("新增商户大类");
    r.logAddSub = QStringLiteral("新增商户分类");
    r.logRename = QStringLiteral("编辑商户分类");
    r.logDeleteClass = QStringLiteral("删除商户分类");
    r.logDeleteMembers = QStringLiteral("删除商户资料");
    r.logDeleteManyMemo = QStringLiteral("批量删除商户资料");
    r.logImport = QStringLiteral("批量导入商户资料");
    r.msgSelectClass = QStringLiteral("请先选择一个商户分类！");
    r.msgClassHasMembers = QStringLiteral("分类资料【%1】下存在商户资料，不能删除该分类！");
    r.msgInUse = QStringLiteral("商户【%1】已经被使用，无法进行删除操作！");
    r.msgDeleteOne = QStringLiteral("您确定要删除商户【%1】吗？");
    r.msgDeleteMany = QStringLiteral("您确定要批量删除选中的商户吗？");
    r.msgDeleted = QStringLiteral("成功删除了选择的商户。");
    r.classCache = MasterCache::CSClass;
    r.memberCache = MasterCache::CS;
    return r;
}

// The product row: tree kind 1, members in cqproduct filed under FClassID. Only this row sets
// memberSpec, so only product titles get the "-<spec>" part. Module 1000 gives the rights 100011
// to 100013.
ClassRow productRow()
{
    ClassRow r;
    r.classTable = QStringLiteral("cqproductclass");
    r.treeKind = 1;
    r.treeSQL = QStringLiteral(" select * from cqproductclass where IfNull(FHide,0)=0 order by FIndex ");
    r.memberTable = QStringLiteral("cqproduct");
    r.memberId = QStringLiteral("FModelID");
    r.memberClass = QStringLiteral("FClassID");
    r.memberNumber = QStringLiteral("FCPNumber");
    r.memberName = QStringLiteral("FCPNAME");
    r.memberSpec = QStringLiteral("FCPXHGG");
    r.searchColumns = {QStringLiteral("FCPName"),        QStringLiteral("FCPBianma"),      QStringLiteral("fCPtiaoma"),
                       QStringLiteral("FLinkProperty1"), QStringLiteral("FLinkProperty2"), QStringLiteral("FLinkProperty3"),
                       QStringLiteral("FLinkProperty4"), QStringLiteral("FLinkProperty5"), QStringLiteral("FCPNAME_QUANPIN"),
                       QStringLiteral("FCPNAME_JIANPIN"), QStringLiteral("FCPXHGG")};
    r.searchOrder = QStringLiteral(" order by FCPNAME,FCPXHGG ");
    // Deleting a product first checks its order and delivery lines.
    r.usageSQL = &ProductUsageSQL;
    r.module = 1000;
    r.topCaption = QStringLiteral("商品大类");
    r.subCaption = QStringLiteral("商品分类");
    r.addTopButton = QStringLiteral("新增商品大类");
    r.addSubButton = QStringLiteral("新增商品分类");
    r.renameButton = QStringLiteral("编辑商品分类");
    r.deleteClassButton = QStringLiteral("删除商品分类");
    r.printMenu = QStringLiteral("打印商品资料（条码打印）");
    r.printKind = 1000;
    r.logAddTop = QStringLiteral("新增商品大类");
    r.logAddSub = QStringLiteral("新增商品分类");
    r.logRename = QStringLiteral("编辑商品分类");
    r.logDeleteClass = QStringLiteral("删除商品分类");
    r.logDeleteMembers = QStringLiteral("删除商品资料");
    r.logDeleteManyMemo = QStringLiteral("批量删除商品资料");
    r.logImport = QStringLiteral("批量导入商品资料");
    r.msgSelectClass = QStringLiteral("请先选择一个商品分类！");
    r.msgClassHasMembers = QStringLiteral("分类【%1】下存在商品资料，不能删除该分类！");
    r.msgInUse = QStringLiteral("商品【%1】已经被使用，无法进行删除操作！");
    r.msgDeleteOne = QStringLiteral("您确定要删除商品资料【%1】吗？");
    r.msgDeleteMany = QStringLiteral("您确定要批量删除选中的商品资料吗？");
    r.msgDeleted = QStringLiteral("成功删除了选择的商品。");
    r.classCache = MasterCache::ProductClass;
    r.memberCache = MasterCache::Product;
    return r;
}

// The staff row: tree kind 3, members in piperlink. It sets no usage test and no import log text,
// and its in-use message stays empty.
ClassRow staffRow()
{
    ClassRow r;
    r.classTable = QStringLiteral("piperlinkclass");
    r.treeKind = 3;
    // Unlike the other two rows, it compares FHide=0 directly, so a class whose FHide is NULL does
    // not match.
    r.treeSQL = QStringLiteral("  select * from piperlinkclass where FHide=0 order by FIndex  ");
    r.memberTable = QStringLiteral("piperlink");
    r.memberId = QStringLiteral("FItemID");
    r.memberClass = QStringLiteral("FParentID");
    r.memberNumber = QStringLiteral("FEMNumber");
    r.memberName = QStringLiteral("FEMName");
    r.searchColumns = {QStringLiteral("FEMName"), QStringLiteral("FMobile"), QStringLiteral("FEMEmail"),
                       QStringLiteral("FEMQQ"), QStringLiteral("FSex")};
    r.searchOrder = QStringLiteral(" order by FEMName,FItemID ");
    r.usageSQL = nullptr;   // staff are deleted without a usage test: documents keep the name as text
    r.module = 1005;
    r.topCaption = QStringLiteral("职员大类");
    r.subCaption = QStringLiteral("职员分类");
    r.addTopButton = QStringLiteral("新增职员大类");
    r.addSubButton = QStringLiteral("新增职员分类");
    r.renameButton = QStringLiteral("编辑职员分类");
    r.deleteClassButton = QStringLiteral("删除职员分类");
    r.printMenu = QStringLiteral("打印职员资料");
    r.printKind = 1005;
    r.logAddTop = QStringLiteral("新增职员大类");
    r.logAddSub = QStringLiteral("新增职员分类");
    r.logRename = QStringLiteral("编辑职员分类");
    r.logDeleteClass = QStringLiteral("删除职员分类");
    r.logDeleteMembers = QStringLiteral("删除职员资料");
    r.logDeleteManyMemo = QStringLiteral("批量删除职员资料");
    r.msgSelectClass = QStringLiteral("请先选择一个职员分类！");
    r.msgClassHasMembers = QStringLiteral("分类【%1】下存在职员资料，不能删除该分类！");
    r.msgInUse = QString();
    r.msgDeleteOne = QStringLiteral("您确定要删除职员资料【%1】吗？");
    r.msgDeleteMany = QStringLiteral("您确定要批量删除选中的职员资料吗？");
    r.msgDeleted = QStringLiteral("成功删除了选择的职员。");
    r.classCache = MasterCache::EmployeeClass;
    r.memberCache = MasterCache::Employee;
    return r;
}

} // namespace

// Fails when the read fails or when the text is not a whole number; empty text also counts as a
// failure. out is written only on success.
bool NextId(const QString &table, const QString &field, const QString &where, qint64 &out)
{
    const auto text = GetMaxPlusOne(table, field, where);
    if (!text)
        return false;
    const auto value = ParseInteger(*text, EmptyText::IsError);
    if (!value)
        return false;
    out = *value;
    return true;
}

const ClassRow &MerchantClassRow()
{
    // Built on the first call and shared afterwards. Static local initialisation happens once,
    // even with concurrent callers.
    static const ClassRow row = merchantRow();
    return row;
}

const ClassRow &StaffClassRow()
{
    static const ClassRow row = staffRow();
    return row;
}

const ClassRow &ProductClassRow()
{
    static const ClassRow row = productRow();
    return row;
}

// All five given values are quoted, the numeric ones too. FImageIndex, FSelectIndex and FHide are
// fixed at 0, 1 and 0, so a new class is visible. Example: id 7, parent 2, number "002", name "A",
// index 3 gives the quoted 7, 2, 002, A and 3, followed by ,0,1,0.
QString ClassInsertSQL(const ClassRow &row, qint64 classId, qint64 parentId, const QString &number,
                       const QString &name, qint64 index)
{
    return QStringLiteral(" insert into ") + row.classTable +
           QStringLiteral(" (FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide)values(  ") +
           QStringList{SqlQuote(n(classId)), SqlQuote(n(parentId)), SqlQuote(number), SqlQuote(name), SqlQuote(n(index)),
                       QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}
               .join(QLatin1Char(',')) +
           QLatin1Char(')');
}

QString ClassRenameSQL(const ClassRow &row, qint64 classId, const QString &name)
{
    return QStringLiteral(" update ") + row.classTable + QStringLiteral("  set FName=") + SqlQuote(name) +
           QStringLiteral(" where FClassID=") + n(classId);
}

// Deletes only the class row; the callers run SubClassCountSQL and ClassMemberCountSQL before it.
QString ClassDeleteSQL(const ClassRow &row, qint64 classId)
{
    return QStringLiteral("delete from ") + row.classTable + QStringLiteral(" where FClassID=") + n(classId);
}

// Lists the ids of direct children only (FParentID equal to the id). No returned rows means no
// sub-classes.
QString SubClassCountSQL(const ClassRow &row, qint64 classId)
{
    return QStringLiteral("select FClassID from ") + row.classTable + QStringLiteral(" where FParentID=") + n(classId);
}

// Finds members filed directly under this class id through the row's class column; members of its
// sub-classes are not included.
QString ClassMemberCountSQL(const ClassRow &row, qint64 classId)
{
    return QStringLiteral("select ") + row.memberId + QStringLiteral(" from ") + row.memberTable +
           QStringLiteral(" where ") + row.memberClass + QLatin1Char('=') + n(classId);
}

// Limits GetMaxPlusOne to siblings, so a new class's FIndex follows the last one under the same
// parent.
QString ClassIndexWhere(qint64 parentId) { return QStringLiteral(" where FParentID=") + n(parentId); }

// Selects by number prefix rather than by class id, so members whose number begins with the class
// number are listed, those of nested sub-classes too. Class number "01" gives like '01%'. The NULL
// FCHECK column gives the grid a tick column.
QString ClassListSQL(const ClassRow &row, const QString &classNumber, bool tickColumn)
{
    return (tickColumn ? QStringLiteral(" select NULL as FCHECK,* from ") : QStringLiteral(" select * from ")) +
           row.memberTable + QStringLiteral("  where IfNull(FHide,0)=0 and ") + row.memberNumber +
           QStringLiteral(" like ") + SqlQuote(classNumber + QLatin1Char('%')) + QStringLiteral(" order by FIndex,") +
           row.memberId + QStringLiteral(" asc ");
}

// With leadingAnd true, nothing is inserted, so wordGroups must begin with their own "and". With
// false, "and " is put in front of them. Hidden members are always left out.
QString MemberSearchSQL(const ClassRow &row, const QString &wordGroups, bool tickColumn, bool leadingAnd)
{
    return (tickColumn ? QStringLiteral(" select NULL as FCHECK,* from ") : QStringLiteral(" select * from ")) +
           row.memberTable + QStringLiteral("  where IfNull(FHide,0)=0 ") +
           (leadingAnd ? QString() : QStringLiteral("and ")) + wordGroups + row.searchOrder;
}

// Deletes by id alone; the usage test is the caller's job.
QString MemberDeleteSQL(const ClassRow &row, qint64 id)
{
    return QStringLiteral(" delete from ") + row.memberTable + QStringLiteral(" where ") + row.memberId +
           QLatin1Char('=') + n(id);
}

// An empty list yields an empty string, not an "in()" statement. Ids 4 and 9 give " in(4,9)".
QString MemberPrintSQL(const ClassRow &row, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return QString();
    QStringList parts;
    for (qint64 id : ids)
        parts << n(id);
    return QStringLiteral(" select * from ") + row.memberTable + QStringLiteral(" where ") + row.memberId +
           QStringLiteral(" in(") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Uses the spec only when the row declares a spec column. A product named "Pen" with spec "A4"
// gives "Pen-A4"; for merchants and staff the spec argument is ignored.
QString MemberTitle(const ClassRow &row, const QString &name, const QString &spec)
{
    return row.memberSpec.isEmpty() ? name : name + QLatin1Char('-') + spec;
}

// One select per table, joined with " union". For id 5 the text begins " select FCSID from
// cqOrderBill where FCSID=5 union select FCSID from cqStockBill ...". Any returned row marks the
// merchant as in use.
QString MerchantUsageSQL(qint64 id)
{
    static const char *const tables[] = {"cqOrderBill", "cqStockBill", "cqcgfukuan", "cqsaleshoukuan", "piperfinance",
                                         "piCSJIFEN"};
    QStringList parts;
    for (const char *t : tables)
        parts << QStringLiteral(" select FCSID from ") + QLatin1String(t) + QStringLiteral(" where FCSID=") + n(id);
    return parts.join(QStringLiteral(" union"));
}

// Two selects over the order and delivery entry tables; any returned row marks the product as in
// use.
QString ProductUsageSQL(qint64 id)
{
    return QStringLiteral(" select FModelID from cqOrderBillEntry where FModelID=") + n(id) +
           QStringLiteral(" union select FModelID from cqStockBillEntry where FModelID=") + n(id);
}


QString StaffPhotoSQL(qint64 itemId)
{
    return QStringLiteral("select FItemID,FEMPhoto from piperlink where FItemID=") + n(itemId);
}

// Clears only the photo column; the staff row itself stays.
QString StaffPhotoClearSQL(qint64 itemId)
{
    return QStringLiteral("update piperlink set FEMPhoto=NULL where FItemID=") + n(itemId);
}

} // namespace tavrin::masterdatasql
