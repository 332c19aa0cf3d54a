#pragma once
// Long prints and exports: the work runs on a worker thread while a modal progress dialog with a
// cancel button ("取消") shows how far it got; small work runs at once, without a dialog. The
// caller waits for the result as for any modal dialog (the dialog goes through the print seam).
//
//   const bool ok = report::runJob(window, QStringLiteral("正在打印…"), pages, 20, [&](report::JobProgress &p) {
//       p.setTotal(pages);
//       for (int i = 0; i < pages; ++i) { ...; if (!p.step(i + 1)) return false; }   // cancelled
//       return true;
//   });
//
// Work that is cancelled must leave nothing half-written behind (write to a temporary file and
// move it into place only when complete).
#include <QString>
#include <atomic>
#include <functional>

class QWidget;

namespace tavrin::report {

class JobProgress {
public:
    void setTotal(int total) { m_total = total; }
    // Reports `done` units; false once the user cancelled (the work should stop and clean up).
    bool step(int done)
    {
        m_done = done;
        if (observer)
            observer(*this);
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }
    int done() const { return m_done; }
    int total() const { return m_total; }

    // Hears every step on the worker thread (the print seam's jobStepped, for tests).
    std::function<void(JobProgress &)> observer;

private:
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_cancelled{false};
};

// Jobs of at least this many pages (prints) or rows (exports) show the progress dialog.
constexpr int kProgressPages = 20;
constexpr int kProgressRows = 5000;

// Runs work with a progress dialog when size >= threshold, else directly.
// Returns what work returned; a cancelled job returns false.
bool runJob(QWidget *parent, const QString &label, int size, int threshold,
            const std::function<bool(JobProgress &)> &work);

// The text a cancelled job leaves as its error.
QString cancelledText();

} // namespace tavrin::report
