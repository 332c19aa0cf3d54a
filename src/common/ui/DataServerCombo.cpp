#include "common/ui/DataServerCombo.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>

namespace tavrin {

bool CTRLSRV_GetDataServerList(QComboBox *Combo, QString &ErrorText)
{
    QList<TCombos> items;
    if (!CTRLSRV_GetDataServerList(items, ErrorText))
        return false;
    if (!Combo)
        return true;
    Combo->clear();
    for (const TCombos &c : items)
        Combo->addItem(c.STR1, QVariant::fromValue(c));
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
    return true;
}

} // namespace tavrin
