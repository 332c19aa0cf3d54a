#include "shell/AdminCommon.h"

#include "platform/UiSeam.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace tavrin::admin {

QHBoxLayout *addOkCancelRow(QWidget *dialog, QPushButton **yes, QPushButton **no)
{
    auto *y = new QPushButton(QStringLiteral("确定"), dialog);
    y->setObjectName(QStringLiteral("btnYES"));
    auto *n = new QPushButton(QStringLiteral("取消"), dialog);
    n->setObjectName(QStringLiteral("btnNO"));
    y->setAutoDefault(false);
    n->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(y);
    buttons->addWidget(n);
    *yes = y;
    *no = n;
    return buttons;
}

QString msgCaption()
{
    return gMsgCaption.isEmpty() ? QStringLiteral("Tavrin") : gMsgCaption;
}

void showWriteFailure(const QString &hint)
{
    ui::information(msgCaption(), hint.trimmed().isEmpty() ? kWriteFailed : hint);
}

} // namespace tavrin::admin
