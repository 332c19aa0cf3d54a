/*
 * Fills combo boxes from database queries in two shapes. The first is id-and-text rows, where each
 * item carries a TCombos as its data with INT1 holding the id and STR1 the text. The second is
 * plain texts taken from the first column. FillComboFromSQL opens the query and hands the rows to
 * FillComboFromRows, which can also take rows read elsewhere. The salesman, handler and
 * product-name fillers only build their query and pass it to the shared first-column filler.
 */
#include "common/ui/uniCombos.h"
#include "common/Messages.h"
#include "common/uniLookup.h"
#include "platform/Guarded.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>

namespace tavrin {

namespace {

// After the null check, every path empties the box first. A blank query, a failed read or a result
// with no columns therefore leaves it empty rather than holding old items. Only column 0 is used;
// any further columns are ignored.
void fillFirstColumn(QComboBox *Combo, const QString &sql)
{
    if (!Combo)
        return;
    Combo->clear();
    if (sql.trimmed().isEmpty())
        return;
    DataSet ds;
    if (!DATASRV_OpenDataSet(sql, ds) || ds.fieldCount() == 0)
        return;
    QStringList items;
    for (ds.first(); !ds.eof(); ds.next())
        items << DataSet::valueToText(ds.value(0));
    Combo->addItems(items);
}

} // namespace

bool FillComboFromSQL(const QString &SQL, QComboBox *Combo, const QString &FirstItem)
{
    if (SQL.trimmed().isEmpty() || !Combo)
        return false;
    // A throw inside the body is caught by guardedValue, and the call then returns false.
    return guardedValue("FillComboFromSQL", false, [&] {
        Combo->clear();
        DataSet ds;
        if (!DATASRV_OpenDataSet(SQL, ds)) {
            msg::showReadFailure();
            return false;
        }
        return FillComboFromRows(ds, Combo, FirstItem);
    });
}

bool FillComboFromRows(DataSet &ds, QComboBox *Combo, const QString &FirstItem)
{
    return guardedValue("FillComboFromRows", false, [&] {
        Combo->clear();
        // Fewer than two columns cannot give an id and a text, so this counts as a read failure.
        // An empty result only returns false without a message.
        if (ds.fieldCount() < 2) {
            msg::showReadFailure();
            return false;
        }
        if (ds.isEmpty())
            return false;
        if (!FirstItem.trimmed().isEmpty()) {
            TCombos first;
            // A FirstItem of exactly "-" adds a leading entry with empty text and a default-built
            // TCombos. Any other non-blank FirstItem is shown as given.
            first.STR1 = FirstItem == QLatin1String("-") ? QString() : FirstItem;
            Combo->addItem(first.STR1, QVariant::fromValue(first));
        }
        for (ds.first(); !ds.eof(); ds.next()) {
            TCombos item;
            // The id goes through text: a value "42 " trims to "42" and becomes 42. A non-number
            // gives 0, and the 64-bit result is narrowed to int.
            item.INT1 = int(DataSet::valueToText(ds.value(0)).trimmed().toLongLong());
            item.STR1 = DataSet::valueToText(ds.value(1)).trimmed();
            Combo->addItem(item.STR1, QVariant::fromValue(item));
        }
        Combo->setCurrentIndex(0);
        return true;
    });
}

void FillSalesmanCombo(QComboBox *Combo, int BillType, int Mode) { fillFirstColumn(Combo, SalesmanComboSQL(BillType, Mode)); }
void FillHandlerCombo(QComboBox *Combo, int BillType, int Mode) { fillFirstColumn(Combo, HandlerComboSQL(BillType, Mode)); }
void FillProductNameCombo(QComboBox *Combo) { fillFirstColumn(Combo, ProductNameComboSQL()); }
void FillComboFirstColumn(QComboBox *Combo, const QString &SQL) { fillFirstColumn(Combo, SQL); }

} // namespace tavrin
