#include "common/Messages.h"

#include <gtest/gtest.h>

using namespace tavrin;

// The data server's texts about a write speak of a save; an audit's or a reversal's box names its
// own press, and any other hint is shown as the server gave it.
TEST(Messages, AWriteHintNamesThePressThatSentIt)
{
    const QString notApplied = QStringLiteral("本次保存未能送达数据服务，数据未作任何改动，请重新操作！");
    struct Case {
        QString hint, action, shown;
    } cases[] = {
        {notApplied, QStringLiteral("审核"), QStringLiteral("本次审核未能送达数据服务，数据未作任何改动，请重新操作！")},
        {notApplied, QStringLiteral("反审"), QStringLiteral("本次反审未能送达数据服务，数据未作任何改动，请重新操作！")},
        {notApplied, QStringLiteral("保存"), notApplied},
        {QStringLiteral("本单已在【已审核】状态，不能重复审核！"), QStringLiteral("审核"),
         QStringLiteral("本单已在【已审核】状态，不能重复审核！")},
        {QString(), QStringLiteral("审核"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(msg::hintFor(c.hint, c.action), c.shown) << c.hint.toStdString();
}
