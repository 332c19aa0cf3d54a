#include "common/Messages.h"

#include "platform/UiSeam.h"
#include "server/uniType.h"

namespace tavrin::msg {

QString caption()
{
    return gMsgCaption.isEmpty() ? kProgramName : gMsgCaption;
}

void showReadFailure() { ui::information(caption(), kReadFailed); }

void showWriteFailure(const QString &hint)
{
    ui::information(caption(), hint.trimmed().isEmpty() ? kWriteFailed : hint);
}

void showNoPermission() { ui::information(caption(), kNoPermission); }

} // namespace tavrin::msg
