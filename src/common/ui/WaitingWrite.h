#pragma once
// A write the user waits for (save, audit, reversal) on a line that may be slow: it runs off the
// window thread, so that the window keeps painting and never waits in a nested event loop.
//
// When the write ends within a moment (80 ms, so that the window's event loop never stalls longer;
// SetWaitingWriteInlineMs), done runs before RunWaitingWrite returns, as a plain call would.
// Otherwise RunWaitingWrite returns at once and the window waits: a busy cursor at once, after
// about a second (seam "writenote", 1000 ms) a small note with the text and the seconds waited
// ("正在保存… 3 秒"), and the window takes no clicks or keys (a second click starts nothing; a close
// asks whether the window is to close once the answer came, and then it does); done runs on the
// window thread when the answer comes. The write
// carries the key of the press that started it (WritePress.h). When the owner is gone first, done
// is dropped. When the write meets an ended session, its login in place opens on the window thread
// meanwhile (SessionRenewal.h). The write runs on a kept write thread (server/WriteThreads.h) under
// a copy of the session taken as RunWaitingWrite starts (server/Session.h). The reads the user
// waits for take the same road (WaitingCall.h).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// The waiting belongs to the part that waits: the owner's window, or the nearest widget around the
// owner (or the owner itself) that waits for itself (WaitsForItself). Its busy cursor, note, refused
// input and "a second click starts nothing" are that part's only: the rest of its window takes
// input and starts calls of its own meanwhile (each tab of the main window, each module button's
// right, waits for itself), however many parts of one window wait at once.
//
// done(result, late): late is true when it runs after RunWaitingWrite returned. Returns what done
// answered when it ran before RunWaitingWrite returned, else nothing (the window waits).
std::optional<bool> RunWaitingWrite(QWidget *owner, const QString &waitText, std::function<bool()> work,
                                    std::function<bool(bool result, bool late)> done);
// True while a write of the owner's part waits for its answer.
bool WaitingWriteRunning(const QWidget *owner);
// The note of the owner's part's waiting write once it is shown (for tests; also while the part's
// page is not the one on top), else null.
QWidget *WaitingWriteNote(const QWidget *owner);
// part waits for its calls by itself, not as a part of its window: a window hosted in another's
// page (a tab of the main window), a press that reads on its own. A close sent to it while it waits
// asks, as a window's, whether it is to close once the answer came (its host then closes it).
void WaitsForItself(QWidget *part);
// The part whose waiting owner's calls are (WaitsForItself, else owner's window).
QWidget *WaitingPart(const QWidget *owner);
// The box takes the keys typed while its window waits (a list's search box: what is typed during a
// search is kept); other widgets of a waiting window take none.
void TypesWhileWaiting(QWidget *box);
// The title a late answer's boxes name their window by (the owner's, or its nearest page's).
QString WaitingWindowName(const QWidget *owner);
// The windows whose calls or writes wait now, each named once (WaitingWindowName; unnamed ones
// left out), in the order their waits began.
QStringList WaitingWindowNames();
// The program quits: every wait ends now. Its window takes input again and closes without asking,
// and its answer, when it comes, is dropped (no box). Window thread only.
void AbandonWaits();
// While on, a close of window is not asked about by its own wait: the window asks itself, for every
// wait at once (the main window's quit question).
void AsksItsOwnCloseWhileWaiting(QWidget *window, bool on);
// How long the window thread waits for a write before the window waits instead (80 ms). The test
// programs wait long, so that a write on a loaded machine still answers before the press returns.
void SetWaitingWriteInlineMs(int ms);
int WaitingWriteInlineMs();

// While one lives on the window thread, a window that starts to wait keeps the keys typed into it
// instead of refusing them, and hands them on, in order, to the controls they were typed into once
// the answer was handled (a call that its answer starts meanwhile keeps the rest again): a name or a
// scanner's burst typed while a look-up is on its way is not lost. Clicks are refused all the same.
class KeepKeysWhileWaiting {
public:
    KeepKeysWhileWaiting();
    ~KeepKeysWhileWaiting();
    KeepKeysWhileWaiting(const KeepKeysWhileWaiting &) = delete;
    KeepKeysWhileWaiting &operator=(const KeepKeysWhileWaiting &) = delete;

private:
    bool m_before;
};

} // namespace tavrin
