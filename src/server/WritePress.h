#pragma once
// The key of the writes of one press of a button. A window makes a WritePress when the user
// presses save, audit, reversal, 保存并审核 and the like; every write the press sends (a statement,
// a batch, an upload) carries the key "<press>-<n>" (its n-th write) in the header X-Write-Key,
// and the same header when the transport sends that write again after its reply was lost. The data
// server applies each key once and answers a repeated key with its first answer, so a write whose
// reply was lost is sent again without being stored twice. A write made outside any press gets a
// key of its own. The press makes no call of its own: the window bases open the write thread's
// connection ahead (WriteThreads.h).
//
// A press belongs to the thread that made it; work that goes on on another thread continues it
// there with WritePress(press.key()). Presses do not nest: one made while another is active on the
// thread continues the outer one.
#include <QString>

namespace tavrin {

class WritePress {
public:
    WritePress();                               // a new press (or the active one continued)
    // Continues the press of that key on this thread (its writes here under "<key>.<part>").
    explicit WritePress(const QString &key);
    ~WritePress();
    WritePress(const WritePress &) = delete;
    WritePress &operator=(const WritePress &) = delete;

    QString key() const;
    // The key of the press active on this thread (empty: none).
    static QString activeKey();
    // The key of the next write on this thread: the active press's next, else a new one.
    static QString nextWriteKey();

    // A write sent again by a later press, as it was: the next write of the active press on this
    // thread goes under writeKey instead of a key of its own (no active press: nothing happens).
    static void sendNextAs(const QString &writeKey);
    // The key the active press's last write on this thread went under (empty: none).
    static QString lastWriteKey();
    // A write of the active press whose reply was lost and could not be asked after either: it may
    // or may not have run. Marked by the caller that asked; read by the press (empty: none).
    static void markUnknown(const QString &writeKey);
    static QString unknownWrite();
    // A read of the active press on this thread that waited out its time-out: the server took the
    // call and did not answer (the press says so rather than "could not read"). Marked by the data
    // calls; read by the press on its thread (false: none, or no active press).
    static void markNoAnswer();
    static bool noAnswer();

    struct State;

private:
    State *m_state = nullptr;   // null when an outer press is continued
};

} // namespace tavrin
