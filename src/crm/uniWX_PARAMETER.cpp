/*
 * Edits the WeChat customer id and, for each document kind, when its automatic notice goes out.
 * The opening reads the stored id and the kinds in one waiting call, and m_read stays false until
 * that read succeeds, so "确定" writes nothing after a failed read. Each popup choice is written at
 * once by setNotice, and the kinds are then read again with the same row reselected. The id is
 * written only on "确定", after right 190060 and a format check, in one batch with an operation-log
 * row.
 */
#include "crm/uniWX_PARAMETER.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniWXNotice.h"
#include "common/ui/FormBinder.h"
#include "common/ui/FormKit.h"
#include "common/ui/StoredSettings.h"
#include "common/ui/PlainGrid.h"
#include "common/ui/RequirePermission.h"
#include "crm/WxSql.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

TfrmWX_PARAMETER::TfrmWX_PARAMETER(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_PARAMETER"));
    setWindowTitle(QStringLiteral("微信相关参数设置"));

    edCUSTOMERID = formkit::lineEdit(this, "edCUSTOMERID");
    auto *idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(QStringLiteral("客户ID:"), this));
    idRow->addWidget(edCUSTOMERID, 1);
    auto *warning = new QLabel(QStringLiteral("请不要更改ID，随意更改会造成无法发送微信通知。"), this);
    warning->setStyleSheet(QStringLiteral("color: red;"));

    billgrid = new QTableWidget(this);
    billgrid->setObjectName(QStringLiteral("billgrid"));
    m_types = PlainGrid::attach(billgrid,
                                {QString(), QStringLiteral("FTypeID"), QStringLiteral("单据类型"),
                                 QStringLiteral("微信通知类型(右击设置)")},
                                1);
    billgrid->setColumnWidth(2, 140);
    billgrid->horizontalHeader()->setStretchLastSection(true);
    billgrid->setContextMenuPolicy(Qt::CustomContextMenu);

    pm = new QMenu(this);
    NSAVEPOST = pm->addAction(QStringLiteral("保存时-->发送微信通知"));
    NSAVEPOST->setObjectName(QStringLiteral("NSAVEPOST"));
    NAUDITPOST = pm->addAction(QStringLiteral("审核时-->发送微信通知"));
    NAUDITPOST->setObjectName(QStringLiteral("NAUDITPOST"));
    pm->addSeparator();
    NNOPOST = pm->addAction(QStringLiteral("不发送微信通知"));
    NNOPOST->setObjectName(QStringLiteral("NNOPOST"));

    auto *buttons = formkit::okCancelRow(this, &btnYES, &btnNO);
    lbReadFailure = UnreadReasonLabel(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lbReadFailure);
    box->addLayout(idRow);
    box->addWidget(warning);
    box->addWidget(billgrid, 1);
    box->addLayout(buttons);
    resize(460, 360);

    connect(btnYES, &QPushButton::clicked, this, &TfrmWX_PARAMETER::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
    // The popup opens at the click point mapped from the viewport, because a scroll area reports
    // customContextMenuRequested positions in its viewport's coordinates.
    connect(billgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pm->popup(billgrid->viewport()->mapToGlobal(at)); });
    // Each action stores a fixed value for the current row's kind: kWxOnSave, kWxOnAudit, or an
    // empty text for no notice.
    connect(NSAVEPOST, &QAction::triggered, this, [this] { setNotice(QString::fromUtf8(kWxOnSave)); });
    connect(NAUDITPOST, &QAction::triggered, this, [this] { setNotice(QString::fromUtf8(kWxOnAudit)); });
    connect(NNOPOST, &QAction::triggered, this, [this] { setNotice(QString()); });
}

void TfrmWX_PARAMETER::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs only on the first show, so hiding and showing the window again neither rereads
    // nor overwrites an id being edited.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWX_PARAMETER::FormShow()
{
    // The stored id (this run's copy until it comes) and the kinds, in one call.
    edCUSTOMERID->setText(gSysParas.CUSTOMERID());
    // m_read is cleared before the read so that a failed read leaves "确定" inert, and the grid is
    // emptied so old rows do not show while waiting.
    m_read = false;
    m_types->clear();
    ReadSettingsWaiting(this, {QStringLiteral("CUSTOMERID")}, {wxsql::NoticeKindsSQL()}, lbReadFailure, btnYES,
                        [this](QList<DataSet> &rows) {
                            // The id is set again from the settings the read brought back.
                            // m_readId keeps it so btnYESClick can tell an unchanged id, and row
                            // -1 asks for no row to be selected.
                            edCUSTOMERID->setText(gSysParas.CUSTOMERID());
                            m_readId = edCUSTOMERID->text().trimmed();
                            m_read = true;
                            showKinds(rows[0], -1);
                        });
}

void TfrmWX_PARAMETER::LoadBillTypes()
{
    // The current row is kept before clearing so the same kind is selected again after the reread.
    // For example, after storing a setting on row 4, row 4 is selected again if the new grid still
    // has that many rows.
    const int row = billgrid->currentRow();
    m_types->clear();
    ReadWaiting(this, QStringLiteral("正在读取…"), wxsql::NoticeKindsSQL(), [this, row](DataSet *found) {
        // A null set means the read failed: the failure message shows and the grid stays empty.
        if (!found) {
            msg::showReadFailure();
            return;
        }
        showKinds(*found, row);
    });
}

void TfrmWX_PARAMETER::showKinds(DataSet &rows, int row)
{
    m_types->fill(rows, {QStringLiteral("ftypeid"), QStringLiteral("FTYPENAME"), QStringLiteral("FWX_CONTROL")});
    // Only the notice column (3) is centred; rows with no item in that column are skipped.
    for (int r = 0; r < billgrid->rowCount(); ++r)
        if (QTableWidgetItem *it = billgrid->item(r, 3))
            it->setTextAlignment(Qt::AlignCenter);
    // A row outside the new grid, or the -1 from the opening, selects nothing.
    if (row >= 0 && row < billgrid->rowCount())
        billgrid->selectRow(row);
}

void TfrmWX_PARAMETER::setNotice(const QString &value)
{
    const auto typeId = ParseInt32(m_types->currentId());
    // With no current kind, or an id that ParseInt32 rejects, nothing is stored and no message
    // shows.
    if (!typeId)
        return;
    // After the batch the kinds are read again, so the grid shows what was stored.
    SendWaitingBatch(this, QStringLiteral("正在保存…"), wxsql::NoticeControlSQL(*typeId, value), [this] { LoadBillTypes(); });
}

void TfrmWX_PARAMETER::btnYESClick()
{
    if (!m_read)
        return;   // a window that could not read the stored id writes none
    // Everything inside runs only once right 190060 is granted.
    RequirePermissionWaiting(this, 190060, [this] {
        const QString id = edCUSTOMERID->text().trimmed();
        // A malformed id is refused with a warning and the field is shown again; nothing is
        // written.
        if (!wxsql::IsCustomerId(id)) {
            ui::warning(msg::caption(), QStringLiteral("客户ID输入错误！"));
            FormBinder::reveal(edCUSTOMERID);
            return;
        }
        // An unchanged id closes the window without a write, unless KeyedWriteRoad::keptFor
        // reports true for this window.
        if (id == m_readId && !KeyedWriteRoad::keptFor(this)) {
            accept();   // unchanged: the stored id stays as it is
            return;
        }
        // The log row goes in the same batch as the id, with the new id as its detail.
        const QString log = BuildOperationLogSQL(wxsql::kLogModule, QStringLiteral("更改参数"), id);
        SendWaitingBatch(this, QStringLiteral("正在保存…"), wxsql::CustomerIdBatch(id, log), [this, id] {
            // The batch's callback also updates this run's copy of the id, so later reads in the
            // session see the new value.
            gSysParas.set(SysPara::CUSTOMERID, id);
            accept();
        });
    });
}

} // namespace tavrin
