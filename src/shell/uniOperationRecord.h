#pragma once
// The operation-log viewer: the rows of piOperation for a date range and search words (display
// template 111), the deletion of the rows on show, and, for administrators, the retention of log
// rows in days.
#include "common/ui/uniListBase.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tavrin {

class TfrmOperationRecord : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmOperationRecord(QWidget *parent = nullptr);

    QComboBox *edfanhuirow = nullptr;        // row limit
    QPushButton *sbrefreshmodule = nullptr;  // 更新显示格式
    QPushButton *sbdelete = nullptr;         // 删除
    QLabel *lRIZHISTAYDAYS = nullptr;
    QComboBox *cbRIZHISTAYDAYS = nullptr;    // 日志保留天数 (administrators)

    // " limit 0,<n>" for a whole number, empty for "全部" or anything else.
    static QString LimitText(const QString &rowLimit);
    // The search statement for the pieces, the row limit and the range (to date included).
    static QString BuildSearchSQL(const QDate &from, const QDate &to, const QString &wordGroups,
                                  const QString &rowLimit);
    // The delete statement for the ids on show; empty without ids.
    static QString BuildDeleteSQL(const QStringList &ids);

public slots:
    void sbdeleteClick();
    void sbrefreshmoduleClick();
    void cbRIZHISTAYDAYSChange();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    void FormShow() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_loadingRetention = false;
};

} // namespace tavrin
