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

// Loads Qt's own Chinese translations (qtbase_zh_CN from Qt's translation folder, Debian package
// qt6-translations-l10n), so that standard buttons and dialogs read 确定, 取消, 是, 否. Once per
// process; false when the file is missing.
bool installQtTranslations();

} // namespace tavrin::ui
