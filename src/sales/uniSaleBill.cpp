#include "sales/uniSaleBill.h"

#include "common/Decimal.h"
#include "common/bill/BillDocument.h"
#include "common/bill/BillLinesModel.h"
#include "common/uniLookup.h"
#include "common/uniWXNotice.h"
#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/bill/TBillGrid.h"
#include "server/DataSet.h"
#include "server/WritePress.h"
#include "server/uniType.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace tavrin {

TfrmSaleBill::TfrmSaleBill(QWidget *parent) : TfrmGoodsBillBase(103, parent)
{
    setObjectName(QStringLiteral("TfrmSaleBill"));
    pmgrid = new QMenu(this);
    pmgrid->setObjectName(QStringLiteral("pmgrid"));
    N7 = pmgrid->addAction(QStringLiteral("增加行"));
    N8 = pmgrid->addAction(QStringLiteral("删除当前行"));
    mni1 = pmgrid->addAction(QStringLiteral("复制上一格"));
    mni2 = pmgrid->addAction(QStringLiteral("复制上一行"));
    N7->setObjectName(QStringLiteral("N7"));
    N8->setObjectName(QStringLiteral("N8"));
    mni1->setObjectName(QStringLiteral("mni1"));
    mni2->setObjectName(QStringLiteral("mni2"));
    connect(N7, &QAction::triggered, naddrow, &QAction::trigger);
    connect(N8, &QAction::triggered, ndeleterow, &QAction::trigger);
    connect(mni1, &QAction::triggered, this, &TfrmGoodsBillBase::mni1Click);
    connect(mni2, &QAction::triggered, this, &TfrmGoodsBillBase::mni2Click);
    spImport = formkit::pushButton(this, "spImport", QStringLiteral("引入"));
    spImport->setToolTip(QStringLiteral("从客户订货单引入"));
    functionLayout()->addWidget(spImport);
    connect(spImport, &QPushButton::clicked, this, &TfrmSaleBill::spImportClick);
    advgrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(advgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmgrid->popup(advgrid->viewport()->mapToGlobal(pos)); });
    buildFollowUps();
}

QDate TfrmSaleBill::newDocumentDate() const
{
    return TfrmGoodsBillBase::newDocumentDate().addDays(gSysParas.ADDBILLDATE().value_or(0));
}

void TfrmSaleBill::loadExtras(const DataSet &rows)
{
    LHUIYUANTYPE->clear();
    LHUIYUANTYPE->hide();
    if (!gSysParas.IFJIFENGUANLI().on())
        return;
    LHUIYUANTYPE->show();
    const QString grade = rows.text(QStringLiteral("FDJNAME")).trimmed();
    if (!grade.isEmpty())
        LHUIYUANTYPE->setText(QStringLiteral("[") + grade + QStringLiteral("]"));
}

QStringList TfrmSaleBill::lowestPriceReads() const
{
    if (!gSysParas.CON_LOWESTPRICE().on())
        return {};
    QStringList ids;
    const BillLinesModel *m = lines();
    for (int r = 0; r < m->rowCount(); ++r) {
        const qint64 id = m->productId(r);
        const auto price = Decimal::parse(m->cell(r, QStringLiteral("FPRICE")), EmptyText::IsError);
        if (id > 0 && price && !price->isZero() && !ids.contains(QString::number(id)))
            ids << QString::number(id);
    }
    if (ids.isEmpty())
        return {};
    return {QStringLiteral("select FModelID,FLOWESTPRICE from cqproduct where FModelID in (") + ids.join(QLatin1Char(','))
            + QLatin1Char(')')};
}

bool TfrmSaleBill::SaveBill()
{
    // The lowest prices of the lines' products in one call on the waiting road, then the save.
    m_lowestPrices.reset();
    const QStringList reads = lowestPriceReads();
    if (reads.isEmpty())
        return TfrmGoodsBillBase::SaveBill();
    auto state = std::make_shared<std::pair<bool, bool>>(false, false);   // returned, saved
    ReadWaitingSets(this, QStringLiteral("正在保存…"), reads,
                    [this, state, press = WritePress::activeKey()](QList<DataSet> *rows) {
                        if (!rows) {
                            ui::information(msg::caption(), FailureOr(msg::kSaveReadFailed));
                            return;
                        }
                        QHash<qint64, QString> lowest;
                        DataSet &ds = rows->first();
                        for (ds.first(); !ds.eof(); ds.next())
                            lowest.insert(ds.value(0).toLongLong(), ds.text(QStringLiteral("FLOWESTPRICE")).trimmed());
                        m_lowestPrices = std::move(lowest);
                        const WritePress continued(press);
                        const bool saved = TfrmGoodsBillBase::SaveBill();
                        if (state->first)
                            finishSave(saved);   // the press returned already
                        else
                            state->second = saved;
                    });
    state->first = true;
    return state->second;
}

QString TfrmSaleBill::checkLinesBeforeSave()
{
    if (!gSysParas.CON_LOWESTPRICE().on())
        return QString();
    const BillLinesModel *m = lines();
    for (int r = 0; r < m->rowCount(); ++r) {
        const qint64 id = m->productId(r);
        if (id < 1)
            continue;
        const auto price = Decimal::parse(m->cell(r, QStringLiteral("FPRICE")), EmptyText::IsError);
        if (!price || price->isZero())
            continue;
        // Read with the save's first call; a product the checks resolved only now is read here.
        QString lowestText;
        if (m_lowestPrices && m_lowestPrices->contains(id)) {
            lowestText = m_lowestPrices->value(id);
        } else {
            const ValueLookup q = ProductLowestPrice(id);
            lowestText = GetProductValue(q.sql, q.filter, QStringLiteral("FLOWESTPRICE")).trimmed();
        }
        const auto lowest = Decimal::parse(lowestText, EmptyText::IsError);
        if (!lowest || lowest->isZero() || !(*price < *lowest))
            continue;
        return QStringLiteral("【") + m->cell(r, QStringLiteral("FNAME")) + QStringLiteral(" ") +
               m->cell(r, QStringLiteral("FXHGG")) + QStringLiteral("】售价低于该商品设定的最低价格[") + lowestText +
               QStringLiteral("]，请检查！");
    }
    return QString();
}

void TfrmSaleBill::afterSave()
{
    WX_NotifyBill(103, storedBillNo(), l_InterID, merchantId(), 1);
}

} // namespace tavrin
