#pragma once
// A cloud test that prints through the print window: the folder of the downloaded templates and
// the company lines the templates print.
#include "server/uniType.h"
#include "support/CloudFixture.h"

#include <QDir>

namespace tavrin::test {

class PrintTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        QDir().mkpath(gSysParas.ExePath() + QStringLiteral("printtemplate"));
        gPrintParamNames = QStringList{QStringLiteral("打印公司名称"), QStringLiteral("打印公司地址"), QStringLiteral("打印公司联系方式")};
        gPrintParamValues = QStringList{QStringLiteral("示例商行"), QStringLiteral("幸福路1号"), QStringLiteral("010-1234")};
    }
};

} // namespace tavrin::test
