/*
 * Runs a press's decide step on a write thread through RunWaitingWrite, then its go step on the
 * window thread, with two flags shared between them.
 */
#include "common/ui/DecidedPress.h"

#include "common/Messages.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace tavrin {

bool DecidePress(QWidget *owner, const char *where, int right, const QString &waitText,
                 std::function<void(bool renewed)> decide, std::function<void(bool late)> go)
{
    // Shared and atomic because the write thread sets them and the window thread reads them,
    // possibly after DecidePress has returned.
    auto silent = std::make_shared<std::atomic<bool>>(false);
    // The seconds a silent server's box names run from the press.
    auto waitedMs = std::make_shared<std::atomic<qint64>>(-1);
    QElapsedTimer pressed;
    pressed.start();
    // The press's write key is taken now, on the window thread, so that a late answer can continue
    // under it.
    const QString press = WritePress::activeKey();
    const std::optional<bool> ran = RunWaitingWrite(
        owner, waitText,
        [decide = std::move(decide), silent, waitedMs, pressed] {
            DecideUnderSession(decide);
            *silent = WritePress::noAnswer();
            *waitedMs = pressed.elapsed();
            return true;
        },
        [where, silent, waitedMs, press, right, go = std::move(go)](bool, bool late) {
            // A late answer continues the press that started it: its batch goes under its key.
            std::optional<WritePress> continued;
            if (late)
                continued.emplace(press);
            formkit::guarded(where, [&] {
                // When the server never answered, the user gets the silent-server box, which names
                // the time waited, and go is skipped.
                if (*silent) {
                    const msg::SilentWaitScope waited(waitedMs->load());
                    ui::information(msg::caption(), msg::serverSilentText());
                    return;
                }
                // While go runs, its writes carry the check of this right.
                const RenewalCheckScope checked([right] { return PermissionRefusal(right); });
                go(late);
            }, msg::kWriteFailed);
            return true;
        });
    return ran.has_value();
}

} // namespace tavrin
