// The program's end with work still on other threads, in a program built with AddressSanitizer: a
// WeChat notice waits in its data call and the token fetch in its call to the WeChat server, both
// servers silent. Whether the end goes in main's order or the module is destroyed at once, the work
// ends before the module goes: a read of the freed module would end this program with its report.
#include "common/ProgramEnd.h"
#include "common/Settings.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "server/ReadDeadline.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The thread pools the notices and the token fetch run on live for the whole run, as in the program.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

using namespace tavrin;

namespace {

// A socket on 127.0.0.1 that takes connections and never answers.
class Silent {
public:
    Silent()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~Silent()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

bool waitFor(const std::function<bool()> &done)
{
    // Bounded only against a hang: the condition decides.
    const QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

enum class End { MainsOrder, ModuleDestroyed };

class ProgramEnd : public ::testing::TestWithParam<End> {};

TEST_P(ProgramEnd, NoticeAndTokenFetchInTheirCallsEndBeforeTheModuleGoes)
{
    Silent dataServer, wechatServer;
    ASSERT_GT(dataServer.port(), 0);
    ASSERT_GT(wechatServer.port(), 0);
    auto data = std::make_unique<TfrmData>();
    data->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(dataServer.port()));
    data->setWeChatServerAddress(QStringLiteral("127.0.0.1"), QString::number(wechatServer.port()));
    // The internet probe reaches a listening socket of this machine.
    ASSERT_TRUE(WriteSetting(QStringLiteral("CONFIG"), QStringLiteral("PROBEADDRESS"),
                             QStringLiteral("127.0.0.1:%1").arg(wechatServer.port())));
    gSysParas.WX_SWITCH = QStringLiteral("1");
    const int timedOut = callsTimedOut();

    WX_NotifyBill(103, QStringLiteral("XS-0007"), QStringLiteral("7"), QStringLiteral("5"), 2);
    WX_GetTokenFromYUN();
    ASSERT_TRUE(waitFor([&] {
        return callsOnTheirWay(dataServer.port()) == 1 && callsOnTheirWay(wechatServer.port()) == 1;
    }));
    EXPECT_EQ(data->uses(), 3);   // the notice and its call; the token fetch through its call

    if (GetParam() == End::MainsOrder) {
        EXPECT_TRUE(EndProgramWork(*data, 0, 60000));
        EXPECT_EQ(data->uses(), 0);
    }
    data.reset();   // the memory goes: work still running on it fails this program
    EXPECT_TRUE(WX_WaitForNotices(60000));
    EXPECT_TRUE(WX_WaitForTokenFetch(60000));
    EXPECT_EQ(callsTimedOut(), timedOut) << "the end waited out a read time-out";
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::Values(End::MainsOrder, End::ModuleDestroyed));

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("TAVRIN_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
