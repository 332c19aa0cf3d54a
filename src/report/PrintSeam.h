#pragma once
// The printer dialog and the modal preview go through this seam, so that tests drive them
// without blocking (a test installs its own seam; nullptr restores the default).
class QPrinter;
class QDialog;

namespace tavrin::report {

class PrintSeam {
public:
    virtual ~PrintSeam() = default;
    // The printer dialog; false when the user cancelled. The default shows QPrintDialog.
    virtual bool choosePrinter(QPrinter &printer) = 0;
    // Shows the preview: modal runs it to its end (exec); otherwise it is shown and deletes
    // itself when closed.
    virtual void showPreview(QDialog *preview, bool modal) = 0;
};

void setPrintSeam(PrintSeam *seam);
PrintSeam &printSeam();

} // namespace tavrin::report
