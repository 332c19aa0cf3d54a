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

bool IsKeyClash(const QString &hint)
{
    return hint.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
}

QString NumberTakenText(const QString &billNo)
{
    return QStringLiteral("单号【%1】刚被其他用户使用，本单未能保存！\r\r提示：系统已重新取号，请再次保存。").arg(billNo);
}

void showNoPermission() { ui::information(caption(), kNoPermission); }

} // namespace tavrin::msg
