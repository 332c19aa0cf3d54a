/*
 * Manages the income and expense items: the checked radio button picks the type passed to
 * ItemListSQL for the grid, and the side panel's name and type boxes are bound to cqcwszitem keyed
 * by FItemID. Add and edit set the type box to the shown type and mark the binder loaded; save
 * sends ItemSaveStatements with insert values under key "0" or update values under the stored id,
 * then returns to browse and reloads the grid. Toggling a radio button reloads the grid.
 */
#include "finance/uniSZITEMGL.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/PlainGrid.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "finance/FinanceSql.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

namespace tavrin {

using namespace financesql;

namespace {
// The two type values: the combo's items and what shownType returns.
const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");
}

TfrmSZITEMGL::TfrmSZITEMGL(QWidget *parent)
    : TGridPanelDialog(348, 585,
                       {QString(), QStringLiteral("FItemID"), QStringLiteral("项目名称"), QStringLiteral("类型")},
                       parent),
      m_binder(QStringLiteral("cqcwszitem"), QStringLiteral("FItemID"))
{
    setObjectName(QStringLiteral("frmSZITEMGL"));
    setWindowTitle(QStringLiteral("收支项目管理"));
    rbshouru = formkit::radioButton(this, "rbshouru", QStringLiteral("收入类"));
    rbzhichu = formkit::radioButton(this, "rbzhichu", QStringLiteral("支出类"));
    // Checked before the toggled handlers are connected below, so it starts no load here.
    rbshouru->setChecked(true);
    auto *types = new QHBoxLayout;
    types->addWidget(rbshouru);
    types->addWidget(rbzhichu);
    types->addStretch(1);
    // The type choice sits on a row of its own, under the buttons, so the narrow window fits both.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout()))
        outer->insertLayout(1, types);

    edNAME = formkit::lineEdit(panel, "edNAME");
    edTYPE = formkit::comboBox(panel, "edTYPE", {kIncome, kExpense});
    panelForm()->addRow(QStringLiteral("项目名称:"), edNAME);
    panelForm()->addRow(QStringLiteral("项目类型:"), edTYPE);

    m_binder.text(QStringLiteral("FNAME"), edNAME)
        .required(QStringLiteral("【项目名称】必须输入！"))
        .unique(QStringLiteral("项目名称【%1】已存在！"));
    m_binder.text(QStringLiteral("FTYPE"), edTYPE).required(QStringLiteral("【项目类型】必须输入！"));

    // A switch toggles both buttons; only the one turned on reloads, so the grid is read once.
    for (QRadioButton *rb : {rbshouru, rbzhichu})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                formkit::guarded("item list", [this] { LoadGrid(); });
        });
    connect(advgrid, &QTableWidget::cellDoubleClicked, this, [this] { sbedit->click(); });
}

QString TfrmSZITEMGL::shownType() const
{
    // Anything but the expense button checked counts as income.
    return rbzhichu->isChecked() ? kExpense : kIncome;
}

void TfrmSZITEMGL::LoadGrid()
{
    readGrid(ItemListSQL(shownType()), [this](const DataSet &rows) {
        list()->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FNAME"), QStringLiteral("FTYPE")});
        for (int r = 0; r < list()->recordCount(); ++r)
            for (int c = 2; c <= 3; ++c)
                if (auto *it = advgrid->item(r, c))
                    it->setTextAlignment(Qt::AlignCenter);
    });
}

void TfrmSZITEMGL::browse()
{
    l_ITEMID = QStringLiteral("0");
    edNAME->clear();
    // The type box follows the radio choice, not the last row edited.
    edTYPE->setCurrentText(shownType());
    setEditing(false);
}

void TfrmSZITEMGL::addClick()
{
    l_ITEMID = QStringLiteral("0");
    edNAME->clear();
    edTYPE->setCurrentText(shownType());
    m_binder.markLoaded();
    setEditing(true);
    edNAME->setFocus();
}

void TfrmSZITEMGL::editClick()
{
    const QString id = list()->currentId();
    if (id.isEmpty() || id == QLatin1String("0") || !IsInt(id)) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要编辑的项目名称！"));
        return;
    }
    l_ITEMID = id;
    edNAME->setText(list()->currentText(2));
    // The type comes from the radio choice, not from the row's column 3.
    edTYPE->setCurrentText(shownType());
    m_binder.markLoaded();
    setEditing(true);
    edNAME->setFocus();
}

void TfrmSZITEMGL::saveClick()
{
    // Only an empty id becomes "0"; unlike the account dialog, any other text is kept as the key.
    const QString key = l_ITEMID.trimmed().isEmpty() ? QStringLiteral("0") : l_ITEMID.trimmed();
    const bool isNew = key == QLatin1String("0");
    sendSave(
        m_binder, key,
        [this, key, isNew] { return ItemSaveStatements(key, isNew ? m_binder.insertValues() : m_binder.updateValues()); },
        [this] {
            browse();
            LoadGrid();
        });
}

void TfrmSZITEMGL::cancelClick()
{
    browse();
}

void TfrmSZITEMGL::deleteClick()
{
    QString id, name;
    if (!selectedRow(id, name)) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要删除的项目名称！"));
        return;
    }
    // No item is protected from deletion; the selected row's id goes straight into ItemDeleteSQL
    // after confirmation.
    confirmDelete(QStringLiteral("确实要删除项目名称【") + name + QStringLiteral("】吗？"), ItemDeleteSQL(id));
}

} // namespace tavrin
