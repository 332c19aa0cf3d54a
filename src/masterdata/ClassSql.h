#pragma once
// The class lists of the master data (merchants, products, later staff) differ only in data: the
// class table, the member table and its columns, the tree kind, the permission module, captions,
// messages, log operations, caches and the usage test. A ClassRow says all of it; the statements
// of a class list are built here from it, without a window. Dialect 1 only.
//
// Texts marked "%1" take the class or member name.
#include "server/uniComDataSrv.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::masterdatasql {

struct ClassRow {
    // ---- Tables and columns ----
    QString classTable;          // "picuslinkclass"
    int treeKind = 0;            // LoadClassTree kind: 1 products, 2 merchants, 3 staff
    QString treeSQL;             // the tree's query
    QString memberTable;         // "picuslink"
    QString memberId;            // "FItemID"
    QString memberClass;         // "FParentID": the member's class id
    QString memberNumber;        // "FCSNumber": class number + member id
    QString memberName;          // "FCSNAME"
    QString memberSpec;          // "FCPXHGG" for products: names become "<name>-<spec>"; empty otherwise
    QStringList searchColumns;   // word-search columns, first column first
    QString searchOrder;         // " order by FCSName asc,FItemID asc "
    // The usage test of one member (a complete query of the rows that use it); empty: no test.
    QString (*usageSQL)(qint64 id) = nullptr;

    // ---- Rights: module x 100 + 11 add and edit, 12 delete, 13 print and toolbar ----
    int module = 0;

    // ---- Captions ----
    QString topCaption;          // "商户大类" (class dialog of a top class)
    QString subCaption;          // "商户分类" (sub-class and rename)
    QString addTopButton, addSubButton, renameButton, deleteClassButton;
    QString printMenu;           // "打印客户资料"
    int printKind = 0;           // print kind of the ticked rows (1003)

    // ---- Log operations ----
    QString logAddTop, logAddSub, logRename, logDeleteClass, logDeleteMembers, logDeleteManyMemo, logImport;

    // ---- Messages ----
    QString msgSelectClass;      // "请先选择一个商户分类！"
    QString msgClassHasMembers;  // "分类资料【%1】下存在商户资料，不能删除该分类！"
    QString msgInUse;            // "商户【%1】已经被使用，无法进行删除操作！"
    QString msgDeleteOne;        // "您确定要删除商户【%1】吗？"
    QString msgDeleteMany;       // "您确定要批量删除选中的商户吗？"
    QString msgDeleted;          // "成功删除了选择的商户。"

    // ---- Caches (read again after a change, off the window thread; none: no cache) ----
    std::optional<MasterCache> classCache;
    std::optional<MasterCache> memberCache;

    int addCode() const { return module * 100 + 11; }
    int deleteCode() const { return module * 100 + 12; }
    int printCode() const { return module * 100 + 13; }
};

// GetMaxPlusOne as a whole number; false when the read failed or the stored value is not whole
// (nothing may be inserted then).
bool NextId(const QString &table, const QString &field, const QString &where, qint64 &out);

// The merchant and product rows.
const ClassRow &MerchantClassRow();
const ClassRow &ProductClassRow();
const ClassRow &StaffClassRow();

// ---- Class statements ----------------------------------------------------------------------------

// " insert into <table> (FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide)
// values(  " + the quoted id, parent, number, name and index + ",0,1,0)".
QString ClassInsertSQL(const ClassRow &row, qint64 classId, qint64 parentId, const QString &number,
                       const QString &name, qint64 index);
// " update <table>  set FName='<name>' where FClassID=<id>".
QString ClassRenameSQL(const ClassRow &row, qint64 classId, const QString &name);
QString ClassDeleteSQL(const ClassRow &row, qint64 classId);
// Counted on the server before a class is deleted: its sub-classes and its members.
QString SubClassCountSQL(const ClassRow &row, qint64 classId);
QString ClassMemberCountSQL(const ClassRow &row, qint64 classId);
// The GetMaxPlusOne condition of a new class's FIndex (" where FParentID=<parent>").
QString ClassIndexWhere(qint64 parentId);

// ---- Member lists --------------------------------------------------------------------------------

// The ticked list of a class and of all its sub-classes: " select NULL as FCHECK,* from <members>
// where IfNull(FHide,0)=0 and <number> like '<class number>%' order by FIndex,<id> asc ".
// Without the tick column the select is " select * from".
QString ClassListSQL(const ClassRow &row, const QString &classNumber, bool tickColumn = true);
// The word search over all classes: " select NULL as FCHECK,* from <members>  where
// IfNull(FHide,0)=0 " + the word groups (ListQuery's WordConditions over row.searchColumns) + the
// search order. The pickers' groups start without " and": their base ends in " and ".
QString MemberSearchSQL(const ClassRow &row, const QString &wordGroups, bool tickColumn = true,
                        bool leadingAnd = true);
// " delete from <members> where <id>=<id>".
QString MemberDeleteSQL(const ClassRow &row, qint64 id);
// " select * from <members> where <id> in(<ids>)"; empty when no id.
QString MemberPrintSQL(const ClassRow &row, const QList<qint64> &ids);
// "<name>" or "<name>-<spec>" as messages and log rows name a member.
QString MemberTitle(const ClassRow &row, const QString &name, const QString &spec);

// The usage tests.
QString MerchantUsageSQL(qint64 id);   // six tables that point to a merchant by FCSID
QString ProductUsageSQL(qint64 id);    // order and delivery lines

// The staff photo: its download query and the statement that clears it.
QString StaffPhotoSQL(qint64 itemId);
QString StaffPhotoClearSQL(qint64 itemId);

} // namespace tavrin::masterdatasql
