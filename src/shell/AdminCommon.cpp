/*
 * Gives the administration windows their box caption, "Tavrin" while gMsgCaption is empty, and the
 * write-failure box.
 */
#include "shell/AdminCommon.h"

#include "platform/UiSeam.h"
#include "server/uniType.h"

namespace tavrin::admin {

QString msgCaption()
{
    return gMsgCaption.isEmpty() ? QStringLiteral("Tavrin") : gMsgCaption;
}

void showWriteFailure(const QString &hint)
{
    ui::information(msgCaption(), hint.trimmed().isEmpty() ? kWriteFailed : hint);
}

} // namespace tavrin::admin
