#pragma once
// The printer dialog, the modal preview and the progress dialog of long jobs go through this
// seam, so that tests drive them without blocking (a test installs its own seam; nullptr restores
// the default).
class QPrinter;
class QDialog;
class QProgressDialog;

namespace tavrin::report {

class JobProgress;

class PrintSeam {
public:
    virtual ~PrintSeam() = default;
    // The printer dialog; false when the user cancelled. The default shows QPrintDialog.
    virtual bool choosePrinter(QPrinter &printer) = 0;
    // The printer dialog for a report of pageCount pages (the page range offered is 1..pageCount,
    // and "current page" when currentPage >= 0). The printer comes back with the range and the
    // copies chosen. By default the same as choosePrinter.
    virtual bool choosePrinterFor(QPrinter &printer, int pageCount, int currentPage);
    // Shows the preview: modal runs it to its end (exec); otherwise it is shown and deletes
    // itself when closed.
    virtual void showPreview(QDialog *preview, bool modal) = 0;
    // Runs the progress dialog of a long job until the job ends (Accepted) or the user cancels
    // (anything else). The default runs it modally.
    virtual int runProgress(QProgressDialog *progress);
    // Hears each step of a job shown with a progress dialog, on the job's worker thread. The
    // default does nothing; a test may cancel the job here at a step of its choosing.
    virtual void jobStepped(JobProgress &progress);
    // Hears each step of a long layout (layoutReport) on its worker thread, before the step is
    // reported. The default does nothing; a test may press 取消 here.
    virtual void layoutStepped(int done, int total);
};

void setPrintSeam(PrintSeam *seam);
PrintSeam &printSeam();

} // namespace tavrin::report
