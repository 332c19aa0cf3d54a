// A barcode scanner at a counter far from its cloud: the scanner types the next barcode while the
// look-up of the one before is still on its way.
#include "SalesFixture.h"

#include "common/ui/WaitingWrite.h"
#include "server/WriteThreads.h"
#include "support/TestProxy.h"
#include "support/Keys.h"

#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

using namespace tavrin;
using namespace tavrin::test;

namespace scanner_test {

// Types text and Enter as a keyboard does: each key goes to the widget holding the focus when the key
// arrives (the window thread's queue), not to a widget chosen beforehand.
void typeFromAnotherThread(const QString &text)
{
    for (const QChar c : text + QLatin1Char('\r'))
        QMetaObject::invokeMethod(
            qApp,
            [c] {
                QWidget *at = QApplication::focusWidget();
                if (!at)
                    return;
                if (c == QLatin1Char('\r'))
                    keyClick(at, Qt::Key_Return);
                else
                    keyClick(at, c.unicode(), QString(c));
            },
            Qt::QueuedConnection);
}

} // namespace scanner_test

// Every barcode but the first is typed while the look-up of the one before runs: its keys reach the
// barcode box, in order, and never a cell; each scan is one call; the lines are exactly the codes
// scanned (a code scanned twice gives two lines), each with the scanned quantity. So whether each
// answer comes within the window thread's inline wait, or after the window started waiting (the
// keys it keeps meanwhile reach the box once the answer was handled).
TEST_F(SalesTest, AScannersBurstDuringTheLookUpsGivesExactlyTheLinesScanned)
{
    gSysParas.set(SysPara::tiaomastart, QStringLiteral("1"));
    gSysParas.set(SysPara::TIAOMAINPUTQTY, QStringLiteral("1"));
    // A burst of 20, codes repeated out of order.
    const QStringList three{"6900001", "6900002", "6900003"};
    QStringList codes;
    for (int i = 0; i < 20; ++i)
        codes << three.at((i * i + i / 3) % 3);
    const QHash<QString, qint64> products{{"6900001", a}, {"6900002", b}, {"6900003", c}};
    const int inlineMs = WaitingWriteInlineMs();
    const struct {
        const char *name;
        int inlineMs;   // how long the window thread waits for an answer
    } roads[] = {{"answers within the inline wait", inlineMs}, {"the window waits for each answer", 2}};

    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        TestProxy proxy(ports().data);
        proxy.setDelay(10);
        std::mutex lock;
        int typed = 1;   // the first code is typed before any look-up
        proxy.onRequest([&](const std::string &call) {
            if (call.find("FCPTiaoma") == std::string::npos)
                return;
            std::lock_guard<std::mutex> l(lock);
            if (typed < codes.size())
                scanner_test::typeFromAnotherThread(codes.at(typed++));
        });
        ASSERT_TRUE(proxy.listening());
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));

        TfrmSaleBill *w = open();
        ASSERT_TRUE(w);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(w)));
        setCustomer(w, cs, QStringLiteral("张三"));
        w->edtiaoma->setFocus();
        ASSERT_TRUE(TAVRIN_WAIT(w->edtiaoma->hasFocus()));
        int focusMoves = 0;
        QObject::connect(qApp, &QApplication::focusChanged, w, [&focusMoves] { ++focusMoves; });
        ASSERT_TRUE(TAVRIN_WAIT(WriteThreadsIdle()));   // the write thread's connection opened as the window did
        const int callsBefore = proxy.requests();

        SetWaitingWriteInlineMs(road.inlineMs);
        scanner_test::typeFromAnotherThread(codes.first());
        const bool landed = waitFor(
            [&] { return w->lines()->lastNamedRow() == codes.size() - 1 && w->edtiaoma->text().isEmpty() && !WaitingWriteRunning(w); },
            20000);
        SetWaitingWriteInlineMs(inlineMs);
        ASSERT_TRUE(landed) << w->lines()->lastNamedRow() << " " << w->edtiaoma->text().toStdString();
        processEvents();
        frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(ports().data));

        EXPECT_EQ(focusMoves, 0);
        EXPECT_TRUE(w->edtiaoma->hasFocus());
        EXPECT_FALSE(w->advgrid->isEditing());
        EXPECT_EQ(proxy.requests() - callsBefore, codes.size());
        for (int r = 0; r < codes.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(w->lines()->productId(r), products.value(codes.at(r)));
            EXPECT_EQ(cellOf(w, r, "FQTY"), "1.00");
            EXPECT_EQ(cellOf(w, r, "FTIAOMA"), codes.at(r));
        }
        EXPECT_EQ(w->lines()->productId(codes.size()), 0);
        w->close();
        processEvents();
    }
}
