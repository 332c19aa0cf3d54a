#pragma once
// A press decided off the window thread, for every window that sends a write the user waits for
// (the document base's save, audit and reversal; the quick receipt's 保存并审核).
//
// decide runs on a write thread (WaitingWrite.h) under a copy of the session, and once more from
// its top (renewed true) when a login in place renews the session during one of its calls
// (DecideUnderSession, SessionRenewal.h); the window waits meanwhile with the busy cursor and
// waitText. decide reads and computes only (no widget; what it needs of the window is taken before).
// Then go(late) runs on the window thread: before this returns when the answer came within a moment
// (late false), else when it comes (late true), continuing the press (a late go runs under the
// press's write key). A read of decide that the server took and never answered tells the user so
// (msg::serverSilentText) instead of running go. right is the press's right: the writes go sends
// carry it as their renewal check, so a batch that meets the ended session goes again after the
// login in place only while the renewed session's user holds it (else it is refused with the
// rights text). where names the press in the log of an unexpected failure. True when go ran already.
#include <QString>

#include <functional>

class QWidget;

namespace tavrin {

bool DecidePress(QWidget *owner, const char *where, int right, const QString &waitText,
                 std::function<void(bool renewed)> decide, std::function<void(bool late)> go);

} // namespace tavrin
