#pragma once
// Modal windows are opened through this seam so that a test can drive them: with a driver
// installed, the dialog is shown (not run in a nested loop) and handed to the driver, whose return
// value is the dialog's result.
#include <functional>

class QDialog;

namespace tavrin::ui {

using ModalDriver = std::function<int(QDialog *)>;

// Runs the dialog modally (QDialog::exec) or hands it to the installed driver.
int execModal(QDialog *dialog);

// Installs a driver (empty function: none). Returns the previous one.
ModalDriver setModalDriver(ModalDriver driver);

// Installs a driver for the lifetime of the object.
class ScopedModalDriver {
public:
    explicit ScopedModalDriver(ModalDriver driver) : m_previous(setModalDriver(std::move(driver))) {}
    ~ScopedModalDriver() { setModalDriver(std::move(m_previous)); }
    ScopedModalDriver(const ScopedModalDriver &) = delete;
    ScopedModalDriver &operator=(const ScopedModalDriver &) = delete;

private:
    ModalDriver m_previous;
};

} // namespace tavrin::ui
