#pragma once
// The widget implementation of the message-box and file-dialog seam: QMessageBox and QFileDialog.
// Safe to call from any thread: a call off the main thread is carried out on the main thread and
// waits for its answer.
#include "platform/UiSeam.h"

namespace tavrin::ui {

class WidgetSeam final : public Seam {
public:
    int message(const Message &m) override;
    QString file(const FileRequest &r) override;
};

// Installs one process-wide WidgetSeam (the program calls this at start).
void installWidgetSeam();

} // namespace tavrin::ui
