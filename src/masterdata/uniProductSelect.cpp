/*
 * Lets a goods document pick products from a ticked list (display template 2), filtered by a class
 * tree or by search words. Each chosen row's FModelID is posted to l_BILLHANDLE with
 * PostAddProduct. On a double-click the dialog stays open; the batch button posts the ticked rows
 * and closes. FormShow reloads the tree, then either runs l_SQLSTR as a search or preselects a
 * class from the PRODUCTSELECTED setting. InstallProductPicker registers this dialog as the picker
 * that TBillGrid opens.
 */
#include "masterdata/uniProductSelect.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/ClassTree.h"
#include "common/ui/bill/TBillGrid.h"
#include "platform/ui/ModalSeam.h"
#include "masterdata/ClassSql.h"
#include "masterdata/ProductSql.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace tavrin {

using namespace masterdatasql;

namespace {

// Gives the record's FModelID, or 0 when the column is missing, the text is empty or not an
// integer, or the value is not positive. Callers post nothing for 0.
qint64 rowModelId(TGridppReport *r, int record)
{
    const int field = r->FieldIndex(QStringLiteral("FModelID"));
    if (field < 0)
        return 0;
    const auto id = ParseInteger(DataSet::valueToText(r->RecordValue(record, field)).trimmed(), EmptyText::IsError);
    return id && *id > 0 ? *id : 0;
}

} // namespace

TfrmProductSelect::TfrmProductSelect(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmProductSelect"));
    setWindowTitle(QStringLiteral("产品库"));
    setAttribute(Qt::WA_DeleteOnClose);
    const ClassRow &row = ProductClassRow();
    setFeatures(SearchBox | TickColumn);
    setSearchColumns(row.searchColumns);
    setFirstGroupWithoutAnd(true);
    setToolbarSwitch(ToolbarSwitch::CheckedSilent, row.printCode());
    setTitleText(QStringLiteral("   物料资料列表（双击选择）"));
    sbsearch->setToolTip(QStringLiteral("搜索"));
    sbmore->setToolTip(QStringLiteral("导出EXCEL"));
    addView(2, QStringLiteral("ZELMOR - 商品管理"));
    // The tree comes from the picker's own tree statement, and FormShow loads it again with the
    // same statement.
    enableClassTree(ProductPickerTreeSQL(), row.classTable, row.treeKind);

    spbatchselect = new QPushButton(QStringLiteral("批量选择"), PTOOLS);
    spbatchselect->setObjectName(QStringLiteral("spbatchselect"));
    sbexit = new QPushButton(QStringLiteral("关闭 "), PTOOLS);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    for (QPushButton *b : {spbatchselect, sbexit}) {
        // Enter in the search box must not press these buttons.
        b->setAutoDefault(false);
        if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout()))
            tools->addWidget(b);
    }
    connect(spbatchselect, &QPushButton::clicked, this, [this] { spbatchselectClick(); });
    connect(sbexit, &QPushButton::clicked, this, &QDialog::reject);
    // The cell text is ignored; the current record decides which product is posted.
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { GRDVDblClick(); });
    resize(1000, 620);
}

QString TfrmProductSelect::SearchQuery(const SearchParts &parts)
{
    return MemberSearchSQL(ProductClassRow(), parts.text, true, false);
}

QString TfrmProductSelect::ClassQuery(const TBases &node) { return ClassListSQL(ProductClassRow(), node.FNumber); }

// The tree of visible classes; a search text given runs at once, else a class is preselected only
// when the tree has more than one node.
void TfrmProductSelect::FormShow()
{
    edcs->setEditText(QString());
    // Signals stay blocked while the tree is filled, so loading it does not count as the user
    // picking a class.
    tvclass->blockSignals(true);
    LoadClassTree(ProductPickerTreeSQL(), ProductClassRow().classTable, tvclass, ProductClassRow().treeKind, 0, lpBase);
    tvclass->blockSignals(false);
    // A given search text wins: the words are searched, and no class is preselected.
    if (!l_SQLSTR.trimmed().isEmpty()) {
        edcs->setEditText(l_SQLSTR.trimmed());
        sbsearchClick();
        return;
    }
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tvclass); *it; ++it)
        nodes << *it;
    // With one node or none there is nothing to choose between, so nothing is preselected.
    if (nodes.size() <= 1)
        return;
    const QString setting = ReadSetting(QStringLiteral("MATERIALSELECTED"), QStringLiteral("PRODUCTSELECTED"),
                                        QString::fromLatin1(inidefault::PRODUCTSELECTED))
                                .trimmed();
    // A setting that is empty or not a number switches preselection off.
    const auto wanted = ParseInteger(setting, EmptyText::IsError);
    if (!wanted)
        return;
    // A setting of "0" defers to l_SelClassID. For example, setting "0" with l_SelClassID 7
    // selects the node of class 7, and setting "12" selects class 12. When both are 0 the first
    // node is taken. An id with no matching node selects nothing.
    const qint64 classId = *wanted == 0 ? l_SelClassID : *wanted;
    QTreeWidgetItem *pick = nullptr;
    if (classId != 0) {
        for (QTreeWidgetItem *n : nodes)
            if (NodeBase(n).FClassID == classId) {
                pick = n;
                break;
            }
    } else {
        pick = nodes.first();
    }
    if (pick)
        tvclass->setCurrentItem(pick);
}

void TfrmProductSelect::InstallProductPicker()
{
    // Each document grid's "…" creates a fresh picker with the document as parent and receiver.
    // The customer name is only stored.
    TBillGrid::setProductPicker([](QWidget *document, const QString &customerName) {
        auto *picker = new TfrmProductSelect(document);
        picker->l_BILLHANDLE = document;
        picker->l_CSNAME = customerName;
        ui::execModal(picker);
    });
}

void TfrmProductSelect::GRDVDblClick()
{
    TGridppReport *r = GR();
    // A double-click before the viewer runs, or with no current record, posts nothing.
    if (!GRDV()->Running() || r->RecNo() < 0)
        return;
    if (const qint64 id = rowModelId(r, r->RecNo()))
        PostAddProduct(l_BILLHANDLE, id);
}

// Posts every ticked product and stays silent without ticks, so the ticked records are read
// without ForEachTicked's "tick first" box.
void TfrmProductSelect::spbatchselectClick()
{
    if (!GRDV()->Running())
        return;
    const QList<int> ticked = TickedRecords();
    for (int record : ticked)
        if (const qint64 id = rowModelId(GR(), record))
            PostAddProduct(l_BILLHANDLE, id);
    // With no ticks the dialog stays open. With ticks it closes even if no ticked row had a valid
    // id.
    if (!ticked.isEmpty())
        accept();
}

} // namespace tavrin
