/*
 * Shows products with their pictures through display template 6, filtered by the product class
 * tree or by search words. Both statements are built from the same ProductClassRow description
 * that the product list uses. The window has the search box as its one feature, hides the "more"
 * button and deletes itself when closed.
 */
#include "masterdata/uniProductPhoto.h"
#include "masterdata/ClassSql.h"
#include "reportengine/ReportViewer.h"

#include <QMenu>
#include <QPushButton>

namespace tavrin {

using namespace masterdatasql;

TfrmProductPhoto::TfrmProductPhoto(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmProductPhoto"));
    setWindowTitle(QStringLiteral("商品图片浏览"));
    // The product list opens this window with new and never deletes it, so closing the window has
    // to free it.
    setAttribute(Qt::WA_DeleteOnClose);
    const ClassRow &row = ProductClassRow();
    setFeatures(SearchBox);
    setSearchColumns(row.searchColumns);
    setFirstGroupWithoutAnd(true);
    setFillParameters(false);
    setTitleText(QStringLiteral("   商品图片浏览"));
    sbsearch->setText(QStringLiteral("查询"));
    sbmore->hide();
    addView(6, QStringLiteral("ZELMOR - 商品图片浏览"));
    GRDV()->SetPopupMenu(pmmore);   // its one entry: "更新列表内容显示样式"
    // The tree uses the plain product class tree, not the picker's tree statement.
    enableClassTree(row.treeSQL, row.classTable, row.treeKind);
    resize(1000, 640);
}

QString TfrmProductPhoto::SearchQuery(const SearchParts &parts)
{
    return MemberSearchSQL(ProductClassRow(), parts.text, false, false);
}

QString TfrmProductPhoto::ClassQuery(const TBases &node) { return ClassListSQL(ProductClassRow(), node.FNumber, false); }

} // namespace tavrin
