#pragma once
// An area's fixture (Base: a cloud test, giving ports()) whose data server a test reaches through a
// TestProxy (a line that can cut replies or go down): the data server's address is set back and the
// kept connections dropped after each test, and reads straight from the server pass the proxy by.
#include "support/DocumentFixture.h"
#include "support/TestProxy.h"

#include "platform/UiSeam.h"
#include "server/RpcTransport.h"
#include "server/uniData.h"

#include <QString>
#include <QStringList>

namespace tavrin::test {

template <class Base>
class WithProxiedDataServer : public Base {
protected:
    void TearDown() override
    {
        straight();
        dropKeptConnections();
        Base::TearDown();
    }
    // The data server reached straight again, or through the proxy.
    static void straight() { frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(Base::ports().data)); }
    static void through(const TestProxy &proxy)
    {
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    }
    // A read straight from the server, past the proxy (which is used again after it).
    static QString direct(const QString &sql, const TestProxy &proxy)
    {
        straight();
        const QString v = value(sql);
        through(proxy);
        return v;
    }
    // What the user was told, the questions aside.
    QStringList told() const
    {
        QStringList out;
        for (const ui::Message &m : this->ui.messages())
            if (m.icon != ui::Icon::Question)
                out << m.text;
        return out;
    }
};

} // namespace tavrin::test
