/*
 * Builds the delivery note window on the goods-document base and adds its own steps: the grid's
 * right-click menu and the import button in the constructor, the member grade label when a
 * document loads, and the lowest-price check around the save. The check works in two halves.
 * SaveBill reads the lowest prices of the lines' products into m_lowestPrices in one waiting call,
 * and resolvedProductReads with resolvedProductsRead adds the prices of products the save itself
 * resolves. checkLinesBeforeSave then compares only against that map and reads nothing.
 * m_lowestPrices is reset at the start of every save, so prices from an earlier save never count.
 */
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
    // N7 and N8 only trigger the base's own add-row and delete-row actions, so whatever those
    // actions do stays in one place.
    connect(N7, &QAction::triggered, naddrow, &QAction::trigger);
    connect(N8, &QAction::triggered, ndeleterow, &QAction::trigger);
    connect(mni1, &QAction::triggered, this, &TfrmGoodsBillBase::mni1Click);
    connect(mni2, &QAction::triggered, this, &TfrmGoodsBillBase::mni2Click);
    spImport = formkit::pushButton(this, "spImport", QStringLiteral("引入"));
    spImport->setToolTip(QStringLiteral("从客户订货单引入"));
    functionLayout()->addWidget(spImport);
    connect(spImport, &QPushButton::clicked, this, &TfrmSaleBill::spImportClick);
    // With CustomContextMenu the grid emits customContextMenuRequested with a position in viewport
    // coordinates, so it is mapped through the viewport to pop pmgrid up at the cursor.
    advgrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(advgrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmgrid->popup(advgrid->viewport()->mapToGlobal(pos)); });
    // buildFollowUps (uniSaleBillFollowUps.cpp) uses the base's pmmore and aptitle, so it runs
    // here after the base constructor.
    buildFollowUps();
}

QDate TfrmSaleBill::newDocumentDate() const
{
    // The base date moves by ADDBILLDATE days, or 0 when the parameter is unset; for example, day
    // D with ADDBILLDATE 2 gives D+2.
    return TfrmGoodsBillBase::newDocumentDate().addDays(gSysParas.ADDBILLDATE().value_or(0));
}

void TfrmSaleBill::loadExtras(const DataSet &rows)
{
    // The label is cleared and hidden first, so a note loaded after one with a grade never shows
    // the old grade. It shows only with IFJIFENGUANLI on, and it stays empty when FDJNAME is
    // blank.
    LHUIYUANTYPE->clear();
    LHUIYUANTYPE->hide();
    if (!gSysParas.IFJIFENGUANLI().on())
        return;
    LHUIYUANTYPE->show();
    const QString grade = rows.text(QStringLiteral("FDJNAME")).trimmed();
    if (!grade.isEmpty())
        LHUIYUANTYPE->setText(QStringLiteral("[") + grade + QStringLiteral("]"));
}

namespace salebill {

// The lowest prices of products (FModelID, FLOWESTPRICE), one statement.
QString lowestPricesSQL(const QStringList &ids)
{
    // The ids go into the in-list as they stand, so callers pass only positive numeric product ids
    // and return no statement when they have none.
    return QStringLiteral("select FModelID,FLOWESTPRICE from cqproduct where FModelID in (") + ids.join(QLatin1Char(','))
        + QLatin1Char(')');
}

} // namespace salebill

QStringList TfrmSaleBill::lowestPriceReads() const
{
    if (!gSysParas.CON_LOWESTPRICE().on())
        return {};
    QStringList ids;
    const BillLinesModel *m = lines();
    // Each product with an id above 0 is listed once; for example, lines with products 7, 7, 0 and
    // 9 give one statement for 7,9. An empty result tells SaveBill to save directly.
    for (int r = 0; r < m->rowCount(); ++r) {
        const qint64 id = m->productId(r);
        if (id > 0 && !ids.contains(QString::number(id)))
            ids << QString::number(id);
    }
    if (ids.isEmpty())
        return {};
    return {salebill::lowestPricesSQL(ids)};
}

void TfrmSaleBill::takeLowestPrices(const QStringList &ids, DataSet &rows)
{
    // The map is created by the first read of a save and extended by later ones, so the save's own
    // read and the resolution reads merge into one table.
    if (!m_lowestPrices)
        m_lowestPrices.emplace();
    // A product without a row (one the save adds) has no lowest price.
    for (const QString &id : ids)
        m_lowestPrices->insert(id.toLongLong(), QString());
    // Rows are keyed by their first column, FModelID. A product that was asked for but has no row
    // keeps the empty text inserted above, which leaves the check no lowest price to compare. A
    // product never asked for is absent from the map, and that absence makes the check refuse the
    // save.
    for (rows.first(); !rows.eof(); rows.next())
        m_lowestPrices->insert(rows.value(0).toLongLong(), rows.text(QStringLiteral("FLOWESTPRICE")).trimmed());
}

// With the check off no reader is returned, so resolving products adds no statement. Otherwise the
// reader builds the same statement as lowestPriceReads from the resolved ids, deduplicated and
// without ids below 1.
std::function<QStringList(const QList<qint64> &ids)> TfrmSaleBill::resolvedProductReads() const
{
    if (!gSysParas.CON_LOWESTPRICE().on())
        return {};
    return [](const QList<qint64> &ids) {
        QStringList wanted;
        for (qint64 id : ids)
            if (id > 0 && !wanted.contains(QString::number(id)))
                wanted << QString::number(id);
        return wanted.isEmpty() ? QStringList() : QStringList{salebill::lowestPricesSQL(wanted)};
    };
}

// Only the first set is taken, because the reader above yields at most one statement. With no set
// the map stays as it is. Duplicate ids are harmless, since takeLowestPrices inserts by key.
void TfrmSaleBill::resolvedProductsRead(const QList<qint64> &ids, QList<DataSet> &rows)
{
    QStringList wanted;
    for (qint64 id : ids)
        if (id > 0)
            wanted << QString::number(id);
    if (!rows.isEmpty())
        takeLowestPrices(wanted, rows.first());
}

bool TfrmSaleBill::SaveBill()
{
    // The lowest prices of the lines' products in one call on the waiting road, then the save (the
    // products its checks resolve bring theirs with their resolution).
    m_lowestPrices.reset();
    const QStringList reads = lowestPriceReads();
    // With nothing to read, the base save runs at once and its own result is returned.
    if (reads.isEmpty())
        return TfrmGoodsBillBase::SaveBill();
    QStringList ids;
    for (int r = 0; r < lines()->rowCount(); ++r)
        if (lines()->productId(r) > 0)
            ids << QString::number(lines()->productId(r));
    // SaveBill returns sequel.returned() while the read is still on the waiting road. The base
    // save runs later through sequel, once the prices have arrived.
    const SaveSequel sequel(this);
    ReadWaitingSets(this, QStringLiteral("正在保存…"), reads, [this, sequel, ids](QList<DataSet> *rows) {
        // A failed read shows the failure and never starts the base save, so the note stays
        // unsaved.
        if (!rows) {
            ui::information(msg::caption(), FailureOr(msg::kSaveReadFailed));
            return;
        }
        // The ids are taken before the wait, so the map covers the lines as they were when the
        // save began.
        takeLowestPrices(ids, rows->first());
        sequel([this] { return TfrmGoodsBillBase::SaveBill(); });
    });
    return sequel.returned();
}

QString TfrmSaleBill::checkLinesBeforeSave()
{
    if (!gSysParas.CON_LOWESTPRICE().on())
        return QString();
    const BillLinesModel *m = lines();
    for (int r = 0; r < m->rowCount(); ++r) {
        const qint64 id = m->productId(r);
        // Lines without a product, and lines whose price is empty, unparsable or zero, are not
        // checked.
        if (id < 1)
            continue;
        const auto price = Decimal::parse(m->cell(r, QStringLiteral("FPRICE")), EmptyText::IsError);
        if (!price || price->isZero())
            continue;
        // Read with the save's first call, or with the typed products' resolution.
        if (!m_lowestPrices || !m_lowestPrices->contains(id))
            return FailureOr(msg::kSaveReadFailed);
        const QString lowestText = m_lowestPrices->value(id);
        const auto lowest = Decimal::parse(lowestText, EmptyText::IsError);
        // A missing or zero lowest price means no limit. Only a price strictly below the limit
        // refuses; for example, 9.5 against 10 refuses, while 10 against 10 passes.
        if (!lowest || lowest->isZero() || !(*price < *lowest))
            continue;
        // The first offending line stops the check. The message names its product and model and
        // quotes the lowest price as stored text.
        return QStringLiteral("【") + m->cell(r, QStringLiteral("FNAME")) + QStringLiteral(" ") +
               m->cell(r, QStringLiteral("FXHGG")) + QStringLiteral("】售价低于该商品设定的最低价格[") + lowestText +
               QStringLiteral("]，请检查！");
    }
    return QString();
}

void TfrmSaleBill::afterSave()
{
    // After the save, the WeChat notice gets kind 103, the stored number, the internal id and the
    // customer id.
    WX_NotifyBill(103, storedBillNo(), l_InterID, merchantId(), 1);
}

} // namespace tavrin
