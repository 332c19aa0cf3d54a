#pragma once
// The data-server list of the sign-up filled into a combo box: one item per server, its text the
// server's name and its data the TCombos record (STR1 name, STR2 address, INT1 id); the first
// item is selected. On failure the combo is left as it was and ErrorText holds the message.
#include "server/uniType.h"

#include <QList>
#include <QString>

class QComboBox;

namespace tavrin {

bool CTRLSRV_GetDataServerList(QComboBox *Combo, QString &ErrorText);
// The list read already (on another thread) into the combo box, as above.
void FillDataServerCombo(QComboBox *Combo, const QList<TCombos> &Items);

} // namespace tavrin
