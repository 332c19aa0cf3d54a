#include "platform/UiSeam.h"

#include <QDebug>
#include <atomic>

namespace tavrin::ui {
namespace {

class LoggingSeam final : public Seam {
public:
    int message(const Message &m) override
    {
        qInfo().noquote() << "[message]" << m.caption << ":" << m.text;
        return m.defaultButton;
    }
    QString file(const FileRequest &) override { return QString(); }
};

LoggingSeam g_default;
std::atomic<Seam *> g_seam{nullptr};

} // namespace

void setSeam(Seam *s) { g_seam.store(s); }

Seam &seam()
{
    Seam *s = g_seam.load();
    return s ? *s : g_default;
}

void information(const QString &caption, const QString &text)
{
    seam().message(Message{caption, text, Icon::Information, Ok, Ok});
}

void warning(const QString &caption, const QString &text)
{
    seam().message(Message{caption, text, Icon::Warning, Ok, Ok});
}

void error(const QString &caption, const QString &text)
{
    seam().message(Message{caption, text, Icon::Critical, Ok, Ok});
}

bool question(const QString &caption, const QString &text, bool defaultYes)
{
    return seam().message(Message{caption, text, Icon::Question, Yes | No, defaultYes ? Yes : No}) == Yes;
}

QString openFile(const QString &caption, const QString &filter, const QString &dir)
{
    return seam().file(FileRequest{FileMode::Open, caption, dir, filter, QString()});
}

QString saveFile(const QString &caption, const QString &filter, const QString &suggestedName, const QString &dir)
{
    return seam().file(FileRequest{FileMode::Save, caption, dir, filter, suggestedName});
}

} // namespace tavrin::ui
