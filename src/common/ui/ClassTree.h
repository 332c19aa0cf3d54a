#pragma once
// Class trees (product, customer and supplier, staff classes) and the two-level module tree.
// Every node carries its TBases record as item data (column 0, Qt::UserRole); read it with
// NodeBase(). The images stand in for the data module's image list: index 0 a closed folder,
// 1 an open folder, 2 a file, others a closed folder.
#include "server/uniType.h"

#include <QIcon>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace tavrin {

class DataSet;

// The record of a node; FClassID 0 and *ok false when the node has none.
TBases NodeBase(const QTreeWidgetItem *node, bool *ok = nullptr);
// The icon of an image index of the class and module trees.
QIcon TreeImage(int index);

// Clears Tree and fills it with a class table's hierarchy. Kind 1 product classes, 2 customer and
// supplier classes, 3 staff classes (any other Kind: empty tree). The class cache of the kind is
// used when UseCache() allows it, else SQL runs on the data server (a failed query leaves the
// tree empty). ShowNumber 1 captions nodes "(" + number + ")" + name, 0 the name only. lpBase
// receives the last record made.
void LoadClassTree(const QString &SQL, const QString &TableName, QTreeWidget *Tree, int Kind, int ShowNumber,
                   TBases &lpBase);

// Adds the children of ParentNode (the top classes when ParentNode is null) from DataSet and,
// below each, its own children, recursively; siblings come in the data set's order. A class that
// is reached twice (a loop in the parents) is added once. The data set is left unfiltered.
void AddClassTreeNodes(DataSet &DS, const QString &TableName, QTreeWidget *Tree, int ShowNumber,
                       QTreeWidgetItem *ParentNode, TBases &lpBase);

// Adds one class node below Parent (at the end of the top level when Parent is null) carrying b,
// with the images 0 and 1, captioned as LoadClassTree does; returns it.
QTreeWidgetItem *AddClassNode(QTreeWidget *Tree, QTreeWidgetItem *Parent, const TBases &b, int ShowNumber = 0);

// The module tree of the users and permissions window from the rows of sharedsql::ModuleTreeSQL
// (read elsewhere, in one call): the top modules, each with its children, expanded.
void LoadModuleTree(QTreeWidget *Tree, DataSet &Rows);

} // namespace tavrin
