#include "common/ProgramEnd.h"

#include "common/CtrlAddressRefresh.h"
#include "common/uniWXNotice.h"
#include "common/uniWXToken.h"
#include "server/SessionRenewal.h"
#include "server/WriteThreads.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniData.h"

#include <QDeadlineTimer>

namespace tavrin {

bool EndProgramWork(TfrmData &module, int graceMs, int waitMs)
{
    const QDeadlineTimer grace(graceMs);
    const auto left = [&grace] { return int(grace.remainingTime()); };
    // Work that meets an ended session gets no login in place any more: the windows have gone
    // (said again once the write threads ended, as their end lets the logins go again).
    SetSessionRenewalsEnding(true);
    bool writesEnded = graceMs > 0 && EndWriteThreads(left());
    SetSessionRenewalsEnding(true);
    if (left() > 0)
        WX_WaitForNotices(left());
    if (left() > 0)
        WX_WaitForTokenFetch(left());
    if (left() > 0)
        WaitForCtrlAddressRefresh(left());
    if (left() > 0)
        WaitForAdvertThreads(left());
    const bool released = module.endUses(waitMs);
    if (!writesEnded)
        writesEnded = EndWriteThreads(waitMs);
    if (!writesEnded)
        return false;
    SetSessionRenewalsEnding(false);
    return released;
}

} // namespace tavrin
