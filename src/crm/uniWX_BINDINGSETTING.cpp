/*
 * Binds document kinds to WeChat users or to notice templates; one class serves both, taking its
 * table, grid names, titles and notes from a BindingSetting. The first show reads the kind list
 * and the full list in one call and fills the combo box and the right grid. LoadBound then reads
 * the chosen kind's bindings into the left grid, and it does so again for each later choice of
 * kind. A double-click on the right binds the row after a read-ahead of the checks it needs; a
 * double-click on the left unbinds at once; each write rereads the left grid.
 */
#include "crm/uniWX_BINDINGSETTING.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "common/ui/FormKit.h"
#include "common/ui/PlainGrid.h"
#include "common/ui/uniCombos.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

// The values follow the field order of BindingSetting: object name, caption, binding table, bound
// grid name and title, full grid name and title, then the two notes.
BindingSetting UserBindingSetting()
{
    return {QStringLiteral("frmWX_BINDINGSETTING_USER"),
            QStringLiteral("自动通知绑定设置-微信用户"),
            wxsql::UserBinding(),
            QStringLiteral("advgrid_bindingUser"),
            QStringLiteral("绑定用户(双击取消)"),
            QStringLiteral("advgrid_AllUser"),
            QStringLiteral("所有用户(双击绑定)"),
            QStringLiteral("1、绑定列表中的用户将会在单据操作时自动收到微信通知（适用于通知公司内部人员）"),
            QStringLiteral("2、如需通知客户联系人，请到【商户资料】功能中指定需要接受通知的客户微信用户")};
}

// The second note promises one template per kind; fullGridDblClick holds that only when the
// table's onePerKind flag is set.
BindingSetting TemplateBindingSetting()
{
    return {QStringLiteral("frmWX_BINDINGSETTING_TEMPLATE"),
            QStringLiteral("自动通知绑定设置-通知模板"),
            wxsql::TemplateBinding(),
            QStringLiteral("advgrid_bindingTemplate"),
            QStringLiteral("绑定模板(双击取消)"),
            QStringLiteral("advgrid_AllTemplate"),
            QStringLiteral("所有模板(双击绑定)"),
            QStringLiteral("1、如需在流程上自动发送微信通知，务必绑定模板"),
            QStringLiteral("2、对每种流程单据，仅支持绑定一个微信通知模板")};
}

TfrmWX_BINDINGSETTING::TfrmWX_BINDINGSETTING(const BindingSetting &setting, QWidget *parent)
    : QDialog(parent), m_setting(setting)
{
    setObjectName(setting.objectName);
    setWindowTitle(setting.caption);

    cbBillType = formkit::comboBox(this, "cbBillType");
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择流程:"), this));
    top->addWidget(cbBillType, 1);

    boundGrid = new QTableWidget(this);
    boundGrid->setObjectName(setting.boundGridName);
    boundGrid->setToolTip(QStringLiteral("双击取消绑定"));
    // After an untitled first column, the titles line up with the fields LoadBound fills: FItemID,
    // FBillType, the binding table's column and the name.
    m_bound = PlainGrid::attach(boundGrid,
                                {QString(), QStringLiteral("FItemID"), QStringLiteral("FBillType"), setting.table.column,
                                 setting.boundTitle},
                                1);
    // Columns 2 and 3 (the kind and the bound item's id) stay in the rows but are not shown.
    boundGrid->setColumnHidden(2, true);
    boundGrid->setColumnHidden(3, true);
    boundGrid->horizontalHeader()->setStretchLastSection(true);

    fullGrid = new QTableWidget(this);
    fullGrid->setObjectName(setting.fullGridName);
    fullGrid->setToolTip(QStringLiteral("双击添加"));
    m_full = PlainGrid::attach(fullGrid, {QString(), QStringLiteral("FItemID"), setting.fullTitle}, 1);
    fullGrid->horizontalHeader()->setStretchLastSection(true);

    auto *lists = new QHBoxLayout;
    auto *leftBox = new QVBoxLayout;
    leftBox->addLayout(top);
    leftBox->addWidget(boundGrid, 1);
    lists->addLayout(leftBox, 1);
    lists->addWidget(fullGrid, 1);

    btnclose = formkit::pushButton(this, "btnclose", QStringLiteral("关闭"));
    btnclose->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    auto *notes = new QVBoxLayout;
    for (const QString &n : {setting.note1, setting.note2}) {
        auto *l = new QLabel(n, this);
        l->setWordWrap(true);
        notes->addWidget(l);
    }
    bottom->addLayout(notes, 1);
    bottom->addWidget(btnclose, 0, Qt::AlignBottom);

    auto *box = new QVBoxLayout(this);
    box->addLayout(lists, 1);
    box->addLayout(bottom);
    resize(640, 440);

    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
    // activated is sent only for a choice the user makes, not when FormShow fills the box, so
    // FormShow calls LoadBound itself.
    connect(cbBillType, &QComboBox::activated, this, [this] { LoadBound(); });
    connect(fullGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { fullGridDblClick(row); });
    connect(boundGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { boundGridDblClick(row); });
}

void TfrmWX_BINDINGSETTING::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The reads run on the first show only; later shows keep what is on screen.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWX_BINDINGSETTING::FormShow()
{
    // The kinds and the full list in one call off the window thread, then the kind's bindings.
    const QStringList reads{wxsql::NoticeKindsComboSQL(), wxsql::FullListSQL(m_setting.table)};
    // rows is null when the read failed; otherwise its entries follow the order of reads, so entry
    // 0 is the kinds and entry 1 the full list.
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, [this](QList<DataSet> *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        FillComboFromRows((*rows)[0], cbBillType);
        fillFull((*rows)[1]);
        LoadBound();
    });
}

std::optional<qint64> TfrmWX_BINDINGSETTING::chosenKind() const
{
    // An empty box or no current item gives no kind; LoadBound then leaves the left list empty and
    // fullGridDblClick does nothing.
    if (cbBillType->count() == 0 || cbBillType->currentIndex() < 0)
        return std::nullopt;
    return cbBillType->currentData().value<TCombos>().INT1;
}

void TfrmWX_BINDINGSETTING::LoadBound()
{
    // Cleared before the read, so with no kind or a failed read the list is empty rather than
    // still showing the previous kind's bindings.
    m_bound->clear();
    const auto kind = chosenKind();
    if (!kind)
        return;
    ReadWaiting(this, QStringLiteral("正在读取…"), wxsql::BoundListSQL(m_setting.table, *kind), [this](DataSet *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        m_bound->fill(*rows, {QStringLiteral("FItemID"), QStringLiteral("FBillType"), m_setting.table.column,
                              QStringLiteral("FName")});
    });
}

void TfrmWX_BINDINGSETTING::LoadAll()
{
    m_full->clear();
    ReadWaiting(this, QStringLiteral("正在读取…"), wxsql::FullListSQL(m_setting.table), [this](DataSet *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        fillFull(*rows);
    });
}

void TfrmWX_BINDINGSETTING::fillFull(DataSet &rows)
{
    m_full->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FName")});
}

void TfrmWX_BINDINGSETTING::fullGridDblClick(int row)
{
    const auto kind = chosenKind();
    if (!kind)
        return;
    const auto id = ParseInteger(m_full->text(row, m_full->idColumn()), EmptyText::IsError);
    const bool onePerKind = m_setting.table.onePerKind;
    // Without the one-per-kind rule an empty, unparsable or zero id ends here before any read;
    // with it, the kind check runs first so its message shows even for such a row.
    if (!onePerKind && (!id || *id == 0))
        return;
    // What the binding is decided by, read in one call off the window thread: the kind's binding
    // (one template per kind), the new row's key and whether the row is bound already.
    const QString kindBound = onePerKind ? wxsql::KindBoundSQL(m_setting.table, *kind) : QString();
    const QString newKey = MaxPlusOneSQL(m_setting.table.table, QStringLiteral("FItemID"), QString());
    const QString alreadyBound = id && *id != 0 ? wxsql::AlreadyBoundSQL(m_setting.table, *kind, *id) : QString();
    // The lambda copies kind, id and the three texts, since it runs after this method has
    // returned.
    ReadAheadWaiting(this, QStringLiteral("正在读取…"), {kindBound, newKey, alreadyBound}, [=, this] {
        if (onePerKind) {
            // Whichever row was double-clicked: one template per kind.
            const auto bound = CountForDecision(kindBound);
            if (!bound) {
                msg::showReadFailure();
                return;
            }
            // For example, a kind that already has a template shows this message and inserts
            // nothing, whichever template row was clicked.
            if (*bound > 0) {
                ui::information(msg::caption(), QStringLiteral("每种流程单据仅可绑定一个微信模板！请先取消再添加！"));
                return;
            }
        }
        if (!id || *id == 0)
            return;
        const auto newId = GetMaxPlusOne(m_setting.table.table, QStringLiteral("FItemID"), QString());
        const auto already = CountForDecision(alreadyBound);
        if (!newId || !already) {
            msg::showReadFailure();
            return;
        }
        if (*already > 0)
            return;   // bound already: nothing to do
        // The insert takes the new key, the kind and the clicked row's id; the left list is reread
        // once it has been sent.
        SendWaitingBatch(this, QStringLiteral("正在保存…"),
                         wxsql::BindInsertSQL(m_setting.table, newId->toLongLong(), *kind, *id), [this] { LoadBound(); });
    });
}

void TfrmWX_BINDINGSETTING::boundGridDblClick(int row)
{
    // An empty, unparsable or zero id does nothing.
    const auto id = ParseInteger(m_bound->text(row, m_bound->idColumn()), EmptyText::IsError);
    if (!id || *id == 0)
        return;
    // Unbinds at once, without a question, and rereads the left list afterwards.
    SendWaitingBatch(this, QStringLiteral("正在保存…"), wxsql::UnbindSQL(m_setting.table, *id), [this] { LoadBound(); },
                     true);
}

} // namespace tavrin
