#include "masterdata/uniQueryStock.h"
#include "common/Settings.h"
#include "common/ui/ClassTree.h"
#include "common/ui/uniCombos.h"
#include "common/uniLookup.h"
#include "masterdata/ClassSql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavrin {

using namespace masterdatasql;

namespace {

constexpr int kToolbarRight = 130713;

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A filled editable box starts with its first item as text; the query boxes start empty.
void clearText(QComboBox *box)
{
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

QComboBox *newFilterBox(QWidget *parent, const char *name, int width)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(width);
    box->setMaxVisibleItems(20);
    return box;
}

} // namespace

Tfrmquerystock::Tfrmquerystock(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmquerystock"));
    setWindowTitle(QStringLiteral("仓库存货查询"));
    setFeatures(RowLimit);
    setToolbarSwitch(ToolbarSwitch::Checked, kToolbarRight);
    setTitleText(QStringLiteral("   存货数据列表"));
    ltitle->setToolTip(QStringLiteral("双击可隐藏/显示物料目录树"));
    lblRowLimit->setText(QStringLiteral("返回行数:"));
    addView(126, QStringLiteral("ZELMOR - 库存存货查询"));
    const ClassRow &row = ProductClassRow();
    enableClassTree(row.treeSQL, row.classTable, row.treeKind);

    lblsearchcontent = new QLabel(QStringLiteral("检索:"), this);
    edsearchcontent = newFilterBox(this, "edsearchcontent", 200);
    edsearchcontent->lineEdit()->setPlaceholderText(QStringLiteral("可输入多个条件，以空格分隔"));
    lblcpname = new QLabel(QStringLiteral("名称:"), this);
    edcpname = newFilterBox(this, "edcpname", 160);
    cbCPNAMEMOHU = new QCheckBox(QStringLiteral("模糊"), this);
    cbCPNAMEMOHU->setObjectName(QStringLiteral("cbCPNAMEMOHU"));
    cbCPNAMEMOHU->setChecked(true);
    lblcpxhgg = new QLabel(QStringLiteral("规格:"), this);
    edcpxhgg = newFilterBox(this, "edcpxhgg", 120);
    cb21 = new QCheckBox(QStringLiteral("存货数量为零不显示"), this);
    cb21->setObjectName(QStringLiteral("cb21"));
    cb21->setChecked(true);

    // The filter boxes go in front of the search button; the zero-stock box beside the row limit.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout())) {
        int at = 0;
        for (QWidget *w : std::initializer_list<QWidget *>{lblsearchcontent, edsearchcontent, lblcpname, edcpname,
                                                            cbCPNAMEMOHU, lblcpxhgg, edcpxhgg})
            bar->insertWidget(at++, w);
    }
    toolRow()->addWidget(cb21);
    toolRow()->addStretch(1);

    // Keys reach an editable combo first (it hands them to its line edit directly); mouse events
    // reach the line edit.
    for (QComboBox *box : {edsearchcontent, edcpname, edcpxhgg}) {
        setCompletion(box, true);
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{cbCPNAMEMOHU, cb21, edfanhuirow, tvclass, sbsearch, sbmore})
        w->installEventFilter(this);
    resize(1100, 640);
}

StockQueryFilter Tfrmquerystock::CurrentFilter() const
{
    StockQueryFilter f;
    f.hideZeroStock = cb21->isChecked();
    f.fuzzyName = cbCPNAMEMOHU->isChecked();
    f.name = edcpname->currentText().trimmed();
    f.spec = edcpxhgg->currentText().trimmed();
    f.words = edsearchcontent->currentText().trimmed();
    f.rowLimit = edfanhuirow->currentText().trimmed();
    return f;
}

QString Tfrmquerystock::SearchQuery(const SearchParts &) { return StockQuerySQL(CurrentFilter()); }

// A picked class narrows this one search; the filter is not kept, so the next search spans all classes.
QString Tfrmquerystock::ClassQuery(const TBases &node)
{
    StockQueryFilter f = CurrentFilter();
    f.classNumber = node.FNumber;
    return StockQuerySQL(f);
}

// The tree and the boxes' lists are filled, the tree shown as the setting says; nothing is listed.
QStringList Tfrmquerystock::OpeningReads() const
{
    return {ProductClassRow().treeSQL, ProductNameComboSQL(), StockSpecListSQL()};
}

void Tfrmquerystock::FormShow()
{
    edfanhuirow->setCurrentIndex(0);
    const ClassRow &row = ProductClassRow();
    tvclass->blockSignals(true);
    LoadClassTree(row.treeSQL, row.classTable, tvclass, row.treeKind, 0, lpBase);
    tvclass->setCurrentItem(nullptr);
    tvclass->blockSignals(false);
    FillProductNameCombo(edcpname);
    clearText(edcpname);
    FillComboFirstColumn(edcpxhgg, StockSpecListSQL());
    clearText(edcpxhgg);
    const bool showTree = ReadSetting(QString::fromLatin1(ini::TREE), QString::fromLatin1(ini::TREE4INVENTORYPRODUCT),
                                      QString::fromLatin1(inidefault::TREE4INVENTORYPRODUCT))
                              .trimmed() == QLatin1String("1");
    tvclass->setVisible(showTree);
}

void Tfrmquerystock::ltoolcaptionDblClick()
{
    const bool show = tvclass->isHidden();
    tvclass->setVisible(show);
    WriteSetting(QString::fromLatin1(ini::TREE), QString::fromLatin1(ini::TREE4INVENTORYPRODUCT),
                 show ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Tfrmquerystock::CompletionOn(const QComboBox *box)
{
    return box && box->completer() && box->completer()->model();
}

// Each box keeps one completer; switching it off takes its list away. (Replacing the completer
// while the double-click is being filtered would install a new filter on the box mid-dispatch.)
void Tfrmquerystock::setCompletion(QComboBox *box, bool on)
{
    QCompleter *completer = box->completer();
    if (!completer || completer->objectName() != QLatin1String("filterCompleter")) {
        completer = new QCompleter(box);
        completer->setObjectName(QStringLiteral("filterCompleter"));
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        box->setCompleter(completer);
    }
    completer->setModel(on ? box->model() : nullptr);
}

void Tfrmquerystock::toggleCompletion(QComboBox *box) { setCompletion(box, !CompletionOn(box)); }

// Enter moves on to the next control and never searches; a double-click on a filter box switches
// its completion list; a double-click on the caption hides or shows the tree.
bool Tfrmquerystock::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnter(event)) {
        focusNextChild();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ltitle) {
            ltoolcaptionDblClick();
            return true;
        }
        for (QComboBox *box : {edsearchcontent, edcpname, edcpxhgg})
            if (box && watched == box->lineEdit()) {
                toggleCompletion(box);
                return false;
            }
    }
    return TfrmListBase::eventFilter(watched, event);
}

void Tfrmquerystock::keyPressEvent(QKeyEvent *event)
{
    if (isEnter(event)) {
        focusNextChild();
        event->accept();
        return;
    }
    TfrmListBase::keyPressEvent(event);
}

} // namespace tavrin
