#pragma once
// The sales windows against a data server that takes every call and never answers.
#include "SalesFixture.h"
#include "support/SilentServer.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"

namespace tavrin::test {

class SilentServerTest : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        if (HasFatalFailure())
            return;
        m_readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
        m_inline = WaitingWriteInlineMs();
        timers::setOverride(QStringLiteral("writenote"), 0);
    }
    void TearDown() override
    {
        speaking();
        timers::clearOverrides();
        SalesTest::TearDown();
    }
    // From now on the data server takes every call and never answers; its silence ends a call
    // after a second. The window thread waits for no call.
    void silent()
    {
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), 1000);
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(m_silent.port()));
        SetWaitingWriteInlineMs(20);
    }
    void speaking()
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_readMs);
        SetWaitingWriteInlineMs(m_inline);
    }

    // The boxes that say the server did not answer (whatever time they name: the time waited).
    QList<ui::Message> silentMessages() const
    {
        QList<ui::Message> out;
        for (const ui::Message &m : ui.messages())
            if (m.text.startsWith(QStringLiteral("数据服务器没有应答（已等待")))
                out << m;
        return out;
    }
    int silentBoxes() const { return int(silentMessages().size()); }

    SilentServer m_silent;
    int m_readMs = 0;
    int m_inline = 0;
};

} // namespace tavrin::test
