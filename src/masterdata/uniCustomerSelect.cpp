/*
 * A modal merchant picker built on the list base. The constructor sets up the merchant class tree,
 * the word search and a close button. FormShow runs a search at once when l_SearchContent is not
 * blank. A double-click on a row stores its trimmed FCSNAME in l_SelectName and accepts.
 * InstallMerchantPicker registers a function that shows a new picker and returns that name, which
 * is empty when the picker was closed without a pick.
 */
#include "masterdata/uniCustomerSelect.h"
#include "masterdata/ClassSql.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin {

using namespace masterdatasql;

TfrmCustomerSelect::TfrmCustomerSelect(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmCustomerSelect"));
    setWindowTitle(QStringLiteral("客户资料 - 选择"));
    const ClassRow &row = MerchantClassRow();
    setFeatures(SearchBox);
    setSearchColumns(row.searchColumns);
    setFirstGroupWithoutAnd(true);
    setToolbarSwitch(ToolbarSwitch::CheckedSilent, row.printCode());
    setTitleText(QStringLiteral("   客户名单列表（双击选择）"));
    Label3->setText(QStringLiteral("搜索内容:"));
    edcs->setToolTip(QStringLiteral("可输入: 名称或电话. 如果有多个条件, 请使用空格分隔."));
    sbsearch->setText(QStringLiteral("查询"));
    addView(4, QStringLiteral("ZELMOR - 客户管理"));
    enableClassTree(row.treeSQL, row.classTable, row.treeKind);

    sbexit = new QPushButton(QStringLiteral("关闭"), PTOOLS);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbexit->setAutoDefault(false);
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout()))
        tools->addWidget(sbexit);
    // 关闭 rejects, so l_SelectName keeps its empty value and the caller sees no pick.
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { GRDVDblClick(); });
    resize(1000, 620);
}

QString TfrmCustomerSelect::SearchQuery(const SearchParts &parts)
{
    return MemberSearchSQL(MerchantClassRow(), parts.text, false, false);
}

QString TfrmCustomerSelect::ClassQuery(const TBases &node) { return ClassListSQL(MerchantClassRow(), node.FNumber, false); }

void TfrmCustomerSelect::FormShow()
{
    TfrmListBase::FormShow();
    // Only a non-blank handed-in text fills the box and searches at once; an empty one leaves the
    // list as the base first shows it.
    const QString text = l_SearchContent.trimmed();
    if (!text.isEmpty()) {
        edcs->setEditText(text);
        sbsearchClick();
    }
}

void TfrmCustomerSelect::GRDVDblClick()
{
    TGridppReport *r = GR();
    // No pick is made while the viewer is not running, or when no record is current (RecNo below
    // 0).
    if (!GRDV()->Running() || r->RecNo() < 0)
        return;
    const QString name = r->FieldByName(QStringLiteral("FCSNAME")).AsString().trimmed();
    // A row with a blank name keeps the dialog open, so the caller never receives an empty name
    // from a double-click.
    if (name.isEmpty())
        return;
    l_SelectName = name;
    accept();
}

void TfrmCustomerSelect::InstallMerchantPicker()
{
    // Each call builds a fresh picker, so nothing carries over from one search to the next; the
    // caller's box text becomes the first search.
    TfrmListBase::setMerchantPicker([](QWidget *parent, const QString &searchText) {
        TfrmCustomerSelect dlg(parent);
        dlg.l_SearchContent = searchText;
        ui::execModal(&dlg);
        return dlg.l_SelectName;
    });
}

} // namespace tavrin
