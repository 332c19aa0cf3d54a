/*
 * Reads the data-server list and puts it into a combo box; when the read fails, the combo is left
 * unchanged.
 */
#include "common/ui/DataServerCombo.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>

namespace tavrin {

bool CTRLSRV_GetDataServerList(QComboBox *Combo, QString &ErrorText)
{
    QList<TCombos> items;
    if (!CTRLSRV_GetDataServerList(items, ErrorText))
        return false;
    if (Combo)
        FillDataServerCombo(Combo, items);
    return true;
}

void FillDataServerCombo(QComboBox *Combo, const QList<TCombos> &Items)
{
    Combo->clear();
    for (const TCombos &c : Items)
        Combo->addItem(c.STR1, QVariant::fromValue(c));
    // An empty list leaves no item selected (index -1).
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

} // namespace tavrin
