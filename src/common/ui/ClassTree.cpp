/*
 * Builds class trees and the module tree as QTreeWidget items, each carrying its TBases record
 * under Qt::UserRole. LoadClassTree picks a cached or freshly queried data set and hands it to
 * AddClassTreeNodes. AddClassTreeNodes goes through addLevel, which filters that one data set by
 * parent id, level by level, and clears the filter at the end. LoadModuleTree makes two passes
 * over its rows: top modules first, children second. Repaints are switched off while many items
 * are added.
 */
#include "common/ui/ClassTree.h"
#include "common/uniLookup.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>

namespace tavrin {

namespace {

QIcon nodeIcon(int normal, int selected)
{
    // Both images go into one icon, so the item shows the second image while it is selected.
    QIcon icon;
    const QIcon n = TreeImage(normal);
    const QIcon s = TreeImage(selected);
    icon.addPixmap(n.pixmap(16, 16), QIcon::Normal);
    icon.addPixmap(s.pixmap(16, 16), QIcon::Selected);
    return icon;
}

void addLevel(DataSet &DS, const QString &TableName, QTreeWidget *Tree, int ShowNumber, QTreeWidgetItem *ParentNode,
              TBases &lpBase, QSet<int> &seen)
{
    // The top level is the rows whose parent id reads 0; a parent node without a record also
    // counts as 0.
    const int parentId = ParentNode ? NodeBase(ParentNode).FClassID : 0;
    const int parentCol = DS.fieldIndex(QStringLiteral("FParentID"));
    if (parentCol < 0)
        return;
    DS.setFilter([parentCol, parentId](const DataSet &ds, int row) {
        const QVariant v = ds.rawValue(row, parentCol);
        // Rows with a null parent never match; the text is trimmed, so a stored " 12 " matches
        // parent 12.
        return !v.isNull() && DataSet::valueToText(v).trimmed() == QString::number(parentId);
    });
    // Children are collected first and descended into only after the loop, because each recursive
    // call replaces the filter and moves the cursor of the same data set.
    QList<QTreeWidgetItem *> added;
    for (DS.first(); !DS.eof(); DS.next()) {
        TBases b;
        b.FName = DS.text(QStringLiteral("FName"));
        b.FClassID = int(DS.asInt(QStringLiteral("FClassID")));
        b.FParentID = int(DS.asInt(QStringLiteral("FParentID")));
        b.FIndex = int(DS.asInt(QStringLiteral("FIndex")));
        b.FNumber = DS.text(QStringLiteral("FNumber"));
        b.TableName = TableName;
        // A class id seen before, for example through a loop in the parents, is skipped, so no
        // class appears twice and the recursion ends.
        if (seen.contains(b.FClassID))
            continue;
        seen.insert(b.FClassID);
        const QString text = ShowNumber == 1 ? QStringLiteral("(") + b.FNumber + QStringLiteral(")") + b.FName : b.FName;
        auto *item = ParentNode ? new QTreeWidgetItem(ParentNode) : new QTreeWidgetItem(Tree);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, QVariant::fromValue(b));
        item->setIcon(0, nodeIcon(int(DS.asInt(QStringLiteral("FImageIndex"))),
                                  int(DS.asInt(QStringLiteral("FSelectIndex")))));
        // lpBase ends up holding the last record added anywhere in the tree.
        lpBase = b;
        added << item;
    }
    for (QTreeWidgetItem *item : added)
        addLevel(DS, TableName, Tree, ShowNumber, item, lpBase, seen);
}

QTreeWidgetItem *moduleNode(QTreeWidget *Tree, QTreeWidgetItem *parent, const DataSet &ds)
{
    TBases b;
    b.FName = ds.text(QStringLiteral("FName"));
    b.FClassID = int(ds.asInt(QStringLiteral("FModuleID")));
    b.FParentID = int(ds.asInt(QStringLiteral("FParentID")));
    b.TableName = QStringLiteral("cq_Module");
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
    item->setText(0, b.FName);
    item->setData(0, Qt::UserRole, QVariant::fromValue(b));
    item->setIcon(0, nodeIcon(int(ds.asInt(QStringLiteral("FICON1"))), int(ds.asInt(QStringLiteral("FICON2")))));
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

} // namespace

TBases NodeBase(const QTreeWidgetItem *node, bool *ok)
{
    const QVariant v = node ? node->data(0, Qt::UserRole) : QVariant();
    // Item data of any other type yields a default record and ok false.
    const bool has = v.userType() == qMetaTypeId<TBases>();
    if (ok)
        *ok = has;
    return has ? v.value<TBases>() : TBases();
}

QIcon TreeImage(int index)
{
    QStyle *s = QApplication::style();
    switch (index) {
    case 1: return s->standardIcon(QStyle::SP_DirOpenIcon);
    case 2: return s->standardIcon(QStyle::SP_FileIcon);
    default: return s->standardIcon(QStyle::SP_DirClosedIcon);
    }
}

void AddClassTreeNodes(DataSet &DS, const QString &TableName, QTreeWidget *Tree, int ShowNumber,
                       QTreeWidgetItem *ParentNode, TBases &lpBase)
{
    if (!Tree)
        return;
    // Repaints are held back until all items are in.
    Tree->setUpdatesEnabled(false);
    QSet<int> seen;
    // The parent's own id counts as seen, so a row that names itself as its own parent is not
    // added below itself.
    if (ParentNode)
        seen.insert(NodeBase(ParentNode).FClassID);
    addLevel(DS, TableName, Tree, ShowNumber, ParentNode, lpBase, seen);
    DS.clearFilter();
    Tree->setUpdatesEnabled(true);
}

void LoadClassTree(const QString &SQL, const QString &TableName, QTreeWidget *Tree, int Kind, int ShowNumber,
                   TBases &lpBase)
{
    if (!Tree)
        return;
    Tree->clear();
    DataSet *cache = nullptr;
    switch (Kind) {
    case 1: cache = gProductClassCache; break;
    case 2: cache = gCSClassCache; break;
    case 3: cache = gEmployeeClassCache; break;
    // Any other Kind leaves the tree cleared and empty.
    default: return;
    }
    if (UseCache(cache)) {
        DataSet copy = *cache;   // the shared cache is never filtered
        AddClassTreeNodes(copy, TableName, Tree, ShowNumber, nullptr, lpBase);
        return;
    }
    DataSet ds;
    if (!DATASRV_OpenDataSet(SQL, ds))
        return;
    AddClassTreeNodes(ds, TableName, Tree, ShowNumber, nullptr, lpBase);
}

QTreeWidgetItem *AddClassNode(QTreeWidget *Tree, QTreeWidgetItem *Parent, const TBases &b, int ShowNumber)
{
    // Nothing is made only when there is neither a tree nor a parent.
    if (!Tree && !Parent)
        return nullptr;
    auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
    item->setText(0, ShowNumber == 1 ? QStringLiteral("(") + b.FNumber + QStringLiteral(")") + b.FName : b.FName);
    item->setData(0, Qt::UserRole, QVariant::fromValue(b));
    item->setIcon(0, nodeIcon(0, 1));
    return item;
}

void LoadModuleTree(QTreeWidget *Tree, DataSet &Rows)
{
    if (!Tree)
        return;
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    // The top modules in index order, each with its children (the rows come by parent, then index).
    QHash<int, QTreeWidgetItem *> tops;
    // First pass: only rows with parent 0 become top items, keyed by their FModuleID.
    for (Rows.first(); !Rows.eof(); Rows.next())
        if (Rows.asInt(QStringLiteral("FParentID")) == 0) {
            QTreeWidgetItem *item = moduleNode(Tree, nullptr, Rows);
            tops.insert(NodeBase(item).FClassID, item);
        }
    for (Rows.first(); !Rows.eof(); Rows.next()) {
        const int parent = int(Rows.asInt(QStringLiteral("FParentID")));
        // Second pass: a row goes below its top item; rows whose parent is not a top module are
        // left out, so the tree has two levels.
        if (QTreeWidgetItem *top = parent != 0 ? tops.value(parent) : nullptr)
            moduleNode(Tree, top, Rows);
    }
    for (QTreeWidgetItem *top : std::as_const(tops))
        top->setExpanded(top->childCount() > 0);
    Tree->setUpdatesEnabled(true);
}

} // namespace tavrin
