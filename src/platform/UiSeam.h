#pragma once
// Every message box, question and file dialog of the program goes through this seam, so that a
// test can script the answers. The widget implementation is installed by the program at start;
// without one, boxes are only logged and answer their default button.
#include <QString>
#include <QStringList>

namespace tavrin::ui {

enum class Icon { None, Information, Warning, Critical, Question };

enum Button : int { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, Abort = 0x10, Retry = 0x20, Ignore = 0x40 };

struct Message {
    QString caption;
    QString text;
    Icon icon = Icon::Information;
    int buttons = Ok;
    int defaultButton = Ok;
};

enum class FileMode { Open, Save, Directory };

struct FileRequest {
    FileMode mode = FileMode::Open;
    QString caption;
    QString directory;
    QString filter;          // Qt filter text, e.g. "Excel (*.xlsx)"
    QString suggestedName;   // the file name proposed in the folder (open and save)
};

class Seam {
public:
    virtual ~Seam() = default;
    // Shows a box and returns the button pressed.
    virtual int message(const Message &m) = 0;
    // Asks for a file or folder; empty text when cancelled.
    virtual QString file(const FileRequest &r) = 0;
};

// Installs the seam (not owned); nullptr restores the default.
void setSeam(Seam *seam);
Seam &seam();

// A text shown in place of the standard read and write failure texts (msg::kReadFailed,
// msg::kWriteFailed, msg::kSaveReadFailed) while it is set: the data server refused the logged-in user, so every call
// fails for that reason. Empty clears it. Any thread.
void setFailureNotice(const QString &text);
QString failureNotice();

// While it lives, the standard read and write failure texts shown on the calling thread say text
// instead (before the failure notice): the true reason the step that shows them met, such as a
// server that did not answer. The reason shows once: a further standard failure of the step (or the
// reason itself again) shows no second box. An empty text changes nothing. Scopes nest (the
// innermost applies).
class FailureReasonScope {
public:
    explicit FailureReasonScope(const QString &text);
    ~FailureReasonScope();
    FailureReasonScope(const FailureReasonScope &) = delete;
    FailureReasonScope &operator=(const FailureReasonScope &) = delete;

private:
    QString m_outer;
    bool m_outerShown = false;
};

// Short forms.
void information(const QString &caption, const QString &text);
void warning(const QString &caption, const QString &text);
void error(const QString &caption, const QString &text);
// Yes/No question; true for Yes.
bool question(const QString &caption, const QString &text, bool defaultYes = true);
QString openFile(const QString &caption, const QString &filter, const QString &dir = QString());
QString saveFile(const QString &caption, const QString &filter, const QString &suggestedName = QString(),
                 const QString &dir = QString());

} // namespace tavrin::ui
