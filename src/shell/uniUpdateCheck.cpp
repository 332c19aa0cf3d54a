/*
 * Checks for a newer program version by fetching a small settings-style text over http or https
 * and comparing its DATE with the installed date. Parsing and building the message are plain
 * functions with no network use. UpdateCheck keeps one network manager and the installed date from
 * start until the reply, and emits finished once for each start. StartUpdateCheck wraps one check
 * that shows the outcome and then deletes itself.
 */
#include "shell/uniUpdateCheck.h"

#include "platform/UiSeam.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace tavrin::shell {

QDate ParseVersionDate(const QString &text)
{
    // With the format MM/dd/yyyy, "02/20/2014" gives 20 February 2014, while "2014-02-20" or
    // "13/01/2014" give an invalid date.
    return QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy"));
}

UpdateInfo ParseUpdateInformation(const QByteArray &text, const QString &installedDate)
{
    UpdateInfo info;
    QString section;
    // The text is split on '\n' only; trimmed() then removes the '\r' that ends CRLF lines.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A header switches the current section and is upper-cased, so "[update]" counts. Lines
        // before any header and keys in other sections are skipped.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toUpper();
            continue;
        }
        if (section != QLatin1String("UPDATE"))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' or starting with '=' has no key and is skipped. The value keeps any
        // later '=', for example in a URL query.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        // Keys match regardless of case. A repeated key keeps its last value, and unknown keys are
        // ignored.
        if (key == QLatin1String("VERSION"))
            info.version = value;
        else if (key == QLatin1String("DATE"))
            info.date = ParseVersionDate(value);
        else if (key == QLatin1String("NOTE"))
            info.note = value;
        else if (key == QLatin1String("URL"))
            info.url = value;
    }
    const QDate installed = ParseVersionDate(installedDate);
    // For example, DATE=03/15/2016 against an installed "02/20/2014" gives Newer; an equal or
    // earlier date gives Current; if either date does not parse, the result is Failed.
    if (!info.date.isValid() || !installed.isValid())
        info.outcome = UpdateInfo::Failed;
    else
        info.outcome = info.date > installed ? UpdateInfo::Newer : UpdateInfo::Current;
    return info;
}

QString UpdateMessage(const UpdateInfo &info)
{
    switch (info.outcome) {
    case UpdateInfo::Newer: {
        QString text = QStringLiteral("发现新版本");
        if (!info.version.isEmpty())
            text += QLatin1Char(' ') + info.version;
        // The date is always shown as yyyy-MM-dd whatever the file's form, and version, note and
        // URL are added only when present. Paragraphs are separated with "\r\r".
        text += QStringLiteral("（") + info.date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("）！");
        if (!info.note.isEmpty())
            text += QStringLiteral("\r\r") + info.note;
        if (!info.url.isEmpty())
            text += QStringLiteral("\r\r下载地址：") + info.url;
        text += QStringLiteral("\r\r请下载安装新版本，升级不影响已有数据。");
        return text;
    }
    case UpdateInfo::Current:
        return QStringLiteral("您使用的已是最新版本，无需升级。");
    case UpdateInfo::Failed:
        break;
    }
    // Failed falls out of the switch to the try-again text.
    return QStringLiteral("暂时无法获取升级信息，请稍后再试！");
}

UpdateCheck::UpdateCheck(QObject *parent) : QObject(parent)
{
    // The registration lets UpdateInfo be carried by queued signal connections.
    qRegisterMetaType<tavrin::shell::UpdateInfo>();
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::start(const QString &location, const QString &installedDate)
{
    m_installedDate = installedDate;
    const QUrl url(location.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported after the caller has connected to finished.
        QTimer::singleShot(0, this, [this] { emit finished(UpdateInfo{}); });
        return;
    }
    // The manager is made on first use and reused by later starts of the same object.
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // The request is aborted when no data arrives for 15000 ms. The redirect policy refuses a
    // redirect from https to http.
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_net->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { done(reply); });
}

void UpdateCheck::done(QNetworkReply *reply)
{
    // deleteLater is used because this runs inside the reply's own finished signal.
    reply->deleteLater();
    UpdateInfo info;
    // On any network error info stays default-constructed, which is Failed. At most 64 KiB are
    // read, and a longer file is parsed from that prefix.
    if (reply->error() == QNetworkReply::NoError)
        info = ParseUpdateInformation(reply->read(64 * 1024), m_installedDate);
    emit finished(info);
}

bool ReportMissingUpdateLocation(const QString &location, const QString &caption)
{
    // A location made only of spaces counts as missing.
    if (!location.trimmed().isEmpty())
        return false;
    ui::information(caption, QStringLiteral("没有设置升级信息地址，无法检查更新。\r\r请在数据文件夹的 setting.ini 中设置：\r"
                                            "[CONFIG]\rUPDATEINF=升级信息文件的网址（http 或 https）"));
    return true;
}

void StartUpdateCheck(QObject *context, const QString &location, const QString &installedDate,
                      const QString &caption)
{
    // The check is a child of context, so it is destroyed with context if that goes first;
    // otherwise the handler removes it after showing the outcome.
    auto *check = new UpdateCheck(context);
    QObject::connect(check, &UpdateCheck::finished, check, [check, caption](const UpdateInfo &info) {
        check->deleteLater();
        if (info.outcome == UpdateInfo::Failed)
            ui::warning(caption, UpdateMessage(info));
        else
            ui::information(caption, UpdateMessage(info));
    });
    check->start(location, installedDate);
}

} // namespace tavrin::shell
