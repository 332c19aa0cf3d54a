#pragma once
// Year-end carry-over: the data server copies the data set into a backup data set, then the current
// balances become opening balances and the period's documents and logs are deleted. Both long
// steps run on a worker thread behind a modal progress dialog.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

namespace tavrin {

class LongCall;

class TfrmJIEZHUAN : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJIEZHUAN(QWidget *parent = nullptr);

    QCheckBox *cbimknown = nullptr;
    QPushButton *sbJIEZHUAN = nullptr;
    QPushButton *sbexit = nullptr;

    // gDBName + "(" + 14 digits + "-结转备份)".
    static QString BackupName(const QString &dbName, const QString &digits);
    bool running() const;
    // The name of the last backup asked for (empty before the first run).
    QString lastBackupName() const { return m_backup; }

public slots:
    void sbJIEZHUANClick();

signals:
    void carryOverFinished(int outcome);   // 0 backup failed, 1 batch failed, 2 done

private:
    LongCall *m_call = nullptr;
    QString m_backup;
    QString m_hint;
};

} // namespace tavrin
