#include "common/ui/ReportHostSetup.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/LongCall.h"
#include "reportengine/ReportHost.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

namespace tavrin {

void InstallReportHost()
{
    report::Host host;
    host.messageCaption = [] { return msg::caption(); };
    host.formatNumber = [](const QString &pattern, double value) { return FormatFloat(pattern, value); };
    // Long report work runs as the imports do: on a worker thread behind the long-call dialog with
    // 取消 over the window in front, which goes on painting; the caller waits for the result.
    host.runLong = [](const QString &text, const report::LongWork &work) {
        if (QThread::currentThread() != qApp->thread())   // no dialog off the window thread
            return work([](int, int) { return true; });
        QWidget *owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        LongCall call(owner);
        const std::atomic<bool> *cancelled = call.cancelFlag();
        QEventLoop loop;
        int result = 0;
        const bool started = call.start(
            text,
            [&work, cancelled](const LongCall::Step &step) {
                return work([&step, cancelled](int done, int total) {
                           step(done, total);
                           return !cancelled->load();
                       })
                           ? 1
                           : 0;
            },
            [&](int r) {
                result = r;
                loop.quit();
            },
            LongCallOptions{true, 0});
        if (!started)
            return false;
        loop.exec();
        delete call.progressDialog();   // made for this call only (its owner outlives it)
        return result == 1;
    };
    report::SetHost(std::move(host));
}

} // namespace tavrin
