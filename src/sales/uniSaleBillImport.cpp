// The delivery note's import of customer-order lines ("引入").
#include "sales/uniSaleBill.h"

#include "common/Decimal.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/BillLineEntry.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLineRules.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/uniPermission.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillTotals.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "common/ui/bill/TMerchantBox.h"
#include "sales/OrderBillSql.h"
#include "sales/uniImportOrder.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace tavrin {

void TfrmSaleBill::spImportClick()
{
    // A write still running blocks the import, so the lines that write sends are not replaced
    // beneath it.
    if (WaitingWriteRunning(this))
        return;
    if (sendUnsettledAgain(QStringLiteral("引入")))
        return;   // the lines of a write of unknown outcome stay as they were sent
    // Both rights in one call on the waiting road, then the import.
    RunWaitingCall<QString>(
        this, QStringLiteral("正在读取…"),
        [noteRight = right(11)] {
            // The note's own right, right(11), is tested first, and 110110 only if that passes, so
            // the first refusal is the one shown.
            const QString refusal = PermissionRefusal(noteRight);
            return refusal.isEmpty() ? PermissionRefusal(110110) : refusal;
        },
        [this](QString &refusal, bool) {
            if (!refusal.isEmpty()) {
                ui::information(msg::caption(), refusal);
                return;
            }
            // A stored note is never overwritten. After confirmation a new note is started, and
            // the import fills that one.
            if (isStored()) {
                if (!ui::question(msg::caption(), QStringLiteral("您正在编辑单据，引入操作将放弃现有编辑，重新新增一张") +
                                                      kindName() + QStringLiteral("，继续吗？")))
                    return;
                spnewbillClick();
                if (WaitingWriteRunning(this))
                    return;   // the new document waits for its reads: 引入 is pressed again once it shows
            }
            edBillNo->setFocus();
            TfrmImportOrder picker(this);
            // The picker starts with the note's customer name and with fuzzy matching off.
            picker.edcs->setEditText(edcs->text());
            picker.cbmohu->setChecked(false);
            ui::execModal(&picker);
            // Only an accepted picker imports. Its order and entry ids are paired by position.
            if (picker.bOK)
                ImportOrderLines(picker.sInterID, picker.sEntryID);
        });
}

void TfrmSaleBill::ImportOrderLines(const QStringList &interIds, const QStringList &entryIds)
{
    // The order numbers and every line (the first one's with its order's header) in one call on
    // the waiting road; the note changes only once they all came.
    QStringList ids;
    // Blank order ids are dropped only for the numbers statement; the line statements below still
    // use every position.
    for (const QString &i : interIds)
        if (!i.trimmed().isEmpty())
            ids << i.trimmed();
    const std::optional<QString> numbersSql = ordersql::OrderNumbersSQL(ids);
    QStringList reads;
    if (numbersSql)
        reads << *numbersSql;
    // Ids are paired by index up to the shorter list. One line statement that cannot be built
    // aborts the whole import before anything is read or changed.
    for (int i = 0; i < interIds.size() && i < entryIds.size(); ++i) {
        const std::optional<QString> sql = ordersql::OrderLineSQL(interIds.at(i), entryIds.at(i));
        if (!sql) {
            msg::showReadFailure();
            return;
        }
        reads << *sql;
    }
    // With no statements at all, showImportedLines still runs, so the lines are reset and the
    // order-number box is cleared.
    if (reads.isEmpty()) {
        QList<DataSet> none;
        showImportedLines(interIds, entryIds, numbersSql.has_value(), none);
        return;
    }
    // What the user types meanwhile lands once the lines show.
    const KeepKeysWhileWaiting keys;
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads,
                    [this, interIds, entryIds, hasNumbers = numbersSql.has_value()](QList<DataSet> *rows) {
                        // A failed read returns before showImportedLines, so the note stays
                        // exactly as it was.
                        if (!rows) {
                            msg::showReadFailure();
                            return;
                        }
                        showImportedLines(interIds, entryIds, hasNumbers, *rows);
                    });
}

void TfrmSaleBill::showImportedLines(const QStringList &interIds, const QStringList &entryIds, bool hasNumbers,
                                     QList<DataSet> &rows)
{
    BillLinesModel *m = lines();
    // The lines are reset before anything is filled, and the first imported line reuses row 0 from
    // this reset.
    m->reset(1);
    // at indexes the result sets. When hasNumbers is set, set 0 holds the order numbers and the
    // line sets follow; the first line set also carries the header.
    int at = 0;
    // The order numbers, each order once.
    edorderno->clear();
    if (hasNumbers) {
        DataSet &ds = rows[at++];
        QStringList numbers;
        for (ds.first(); !ds.eof(); ds.next()) {
            const QString no = ds.text(QStringLiteral("fbillno")).trimmed();
            // Each order number is kept once, in read order; for example, rows A, A, B give "A,B".
            if (!no.isEmpty() && !numbers.contains(no))
                numbers << no;
        }
        edorderno->setText(numbers.join(QLatin1Char(',')));
    }

    bool chooseAfterImport = false;
    const LineParams p = LineParams::current(policy());
    // Blank text is formatted as 0, and text that does not parse is kept as it is.
    auto formatted = [](const QString &text, const QString &pattern) {
        const auto d = Decimal::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text);
        return d ? d->format(pattern) : text;
    };

    // The header of the first line's order.
    if (at < rows.size()) {
        DataSet &ds = rows[at];
        if (ds.first(); !ds.eof()) {
            edcs->setText(ds.text(QStringLiteral("FCSName")));
            SetCustomerId(edcs, ds.text(QStringLiteral("FCSID")).trimmed());
            edmemo->setText(ds.text(QStringLiteral("fmemo")));
            edyewuyuan->setEditText(ds.text(QStringLiteral("FYewuyuan")));
            totals->edtitlezhekoulv->setText(RateCellText(formatted(ds.text(QStringLiteral("FTITLEZHEKOULV")), p.ratePattern), p));
            // The auditor is cleared and the maker becomes the current user, so the order's own
            // entries never carry over.
            edAuditor->clear();
            edzhidan->setText(gUserName);
            // Yes copies the order's contact boxes. No leaves them to the customer's record, which
            // is chosen after the lines at the end.
            if (ui::question(msg::caption(), QStringLiteral("单据头详细资料同时被引用过来吗？"))) {
                edcsaddress->setText(ds.text(QStringLiteral("fcsaddress")));
                edcsphone->setText(ds.text(QStringLiteral("fcsphone")));
                edcsfax->setText(ds.text(QStringLiteral("fcsfax")));
                edcslinker->setText(ds.text(QStringLiteral("fcsLinker")));
                edmemo->setText(ds.text(QStringLiteral("fmemo")));
                edSMSNUMBER->setText(ds.text(QStringLiteral("FSMSNUMBER")));
            } else {
                chooseAfterImport = true;   // the customer's own record fills the contact boxes
            }
        }
    }

    // The lines at their open quantity.
    int row = -1;
    // Line sets are taken by position after the numbers set. An empty set, with no open line read,
    // is skipped without taking a grid row.
    for (int i = 0; i < interIds.size() && i < entryIds.size() && at + i < rows.size(); ++i) {
        DataSet &ds = rows[at + i];
        ds.first();
        if (ds.eof())
            continue;
        // The first filled line takes row 0 and later ones append, so skipped sets leave no gaps.
        row = row < 0 ? 0 : m->appendRow();
        m->setProductId(row, ds.asInt(QStringLiteral("FModelID")));
        auto put = [&](const char *field, const QString &text) { m->setCell(row, QString::fromLatin1(field), text); };
        put("fbianma", ds.text(QStringLiteral("fcpbianma")));
        put("ftiaoma", ds.text(QStringLiteral("fcptiaoma")));
        put("fname", ds.text(QStringLiteral("fcpname")));
        put("fxhgg", ds.text(QStringLiteral("fcpxhgg")));
        put("funit", ds.text(QStringLiteral("funit")));
        // The open quantity is the statement's first column.
        const QString openQty = ds.value(0).toString().trimmed();
        // A blank or unparsable quantity or price counts as 0. The amount is quantity times price
        // in the amount pattern; for example, 3 at 2.5 gives 7.5 before the header discount.
        const Decimal q = Decimal::parse(openQty.isEmpty() ? QStringLiteral("0") : openQty).value_or(Decimal());
        const QString priceText = ds.text(QStringLiteral("fprice")).trimmed();
        const Decimal u = Decimal::parse(priceText.isEmpty() ? QStringLiteral("0") : priceText).value_or(Decimal());
        put("FQty", q.format(p.qtyPattern));
        put("fprice", u.format(p.pricePattern));
        put("FAMOUNT", (q * u).format(p.jinePattern));
        put("FCBPrice", formatted(ds.text(QStringLiteral("FCBPrice")), p.pricePattern));
        put("FZhekoulv", RateCellText(formatted(ds.text(QStringLiteral("FZhekoulv")), p.ratePattern), p));
        put("FZhekouAmount", formatted(ds.text(QStringLiteral("FZhekouAmount")), p.jinePattern));
        for (const char *f : {"FLINKPROPERTY1", "FLINKPROPERTY2", "FLINKPROPERTY3", "FLINKPROPERTY4", "FLINKPROPERTY5",
                              "FTDQty1", "FTDQty2", "FTDQty3", "FTDQty4"})
            put(f, ds.text(QString::fromLatin1(f)));
        // These ids tie the note's line to the order line read at the same position.
        put("FSaleOrderInterID", interIds.at(i).trimmed());
        put("FSaleOrderEntryID", entryIds.at(i).trimmed());
        put("FNAME_QUANPIN", ds.text(QStringLiteral("FCPNAME_QUANPIN")));
        put("FQUOTEBILLNO", ds.text(QStringLiteral("FBILLNO")));
        put("fdescription", ds.text(QStringLiteral("fdescription")));
        put("FStockQty", formatted(ds.text(QStringLiteral("FStockQty")), p.qtyPattern));
        // FOrderQty keeps the order's own quantity, while FQty above holds the open quantity.
        put("FOrderQty", formatted(ds.text(QStringLiteral("FQty")), p.qtyPattern));
    }

    // Totals; the order's header rate is spread over all lines.
    BillTotalsText t = totals->texts();
    // The lines are summed first, and then the header rate in the totals is spread over them.
    SumLineTotals(*m, t);
    ApplyHeaderDiscount(*m, t, 2, p);
    totals->setTexts(t);
    SetBillReadOnly(0);
    // The line numbers are redone after the appends.
    m->renumber();
    // The customer choice runs last, after the lines and totals are in place, and then fills the
    // contact boxes left empty.
    if (chooseAfterImport)
        merchantBox->chooseWaiting();
}

} // namespace tavrin
