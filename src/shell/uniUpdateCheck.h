#pragma once
// The update check: reads the update-information file and reports whether a newer version is out.
// It never downloads or replaces the program.
//
// The update-information file is a small settings-style text (UTF-8):
//   [UPDATE]
//   VERSION=1.2
//   DATE=03/15/2016          month/day/year of the newer version
//   NOTE=what changed        optional
//   URL=https://...          optional: where the new version is offered
// A version is newer when its DATE lies after the installed version's date (setting.ini
// [UPDATE] DATE, gSysParas.UPDATEDATE()).
#include <QDate>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavrin::shell {

struct UpdateInfo {
    enum Outcome { Newer, Current, Failed } outcome = Failed;
    QString version;
    QDate date;
    QString note;
    QString url;
};

// A month/day/year date ("02/20/2014"); invalid QDate when the text is not one.
QDate ParseVersionDate(const QString &text);
// Reads an update-information file against the installed version's date. Failed when the file
// has no valid DATE or the installed date is not a date.
UpdateInfo ParseUpdateInformation(const QByteArray &text, const QString &installedDate);
// The text the user is shown for an outcome.
QString UpdateMessage(const UpdateInfo &info);

// One check: fetches the file (http or https only, certificates checked, 15 s time-out) and emits
// finished once, on the thread of the object.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject *parent = nullptr);
    ~UpdateCheck() override;
    void start(const QString &location, const QString &installedDate);

signals:
    void finished(const tavrin::shell::UpdateInfo &info);

private:
    void done(QNetworkReply *reply);
    QNetworkAccessManager *m_net = nullptr;
    QString m_installedDate;
};

// Without an update-information location there is nothing to check: shows so in an information box
// with the caption, naming the setting that gives one, and answers true. False when there is one.
bool ReportMissingUpdateLocation(const QString &location, const QString &caption);

// Starts a check and shows its outcome in an information box with the caption (a failure as a
// warning); returns at once. The check lives under context and ends with it.
void StartUpdateCheck(QObject *context, const QString &location, const QString &installedDate,
                      const QString &caption);

} // namespace tavrin::shell

Q_DECLARE_METATYPE(tavrin::shell::UpdateInfo)
