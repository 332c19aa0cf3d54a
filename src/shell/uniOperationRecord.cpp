/*
 * Builds the operation-log window on top of the shared list base: OperationLogListSpec hands the
 * base its search columns, date range, row limit and SQL builders, and the constructor adds a
 * delete button, a button that reruns the base's N2Click, and a retention-days box. The retention
 * box is shown only to administrators. FormShow loads the saved retention into the box under
 * m_loadingRetention, so the change handler sends a new retention to the server only when the user
 * picks one.
 */
#include "shell/uniOperationRecord.h"

#include "common/Messages.h"
#include "common/uniOperationLog.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/OperationLogSql.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavrin {

ListSpec OperationLogListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmOperationRecord");
    s.caption = QStringLiteral("系统操作日志");
    s.title = QStringLiteral("   操作日志列表");
    s.views = {{111, QStringLiteral("ZELMOR - 功能操作日志")}};
    s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::RowLimit;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.toolbar = ListSpec::ToolbarSwitch::NoTest;
    s.searchColumns = {QStringLiteral("FUserName"), QStringLiteral("FModule"), QStringLiteral("FOperation"),
                       QStringLiteral("FDeviceName"), QStringLiteral("FDeviceIP"), QStringLiteral("FMemo")};
    s.openingRange = DateItem::Week;
    s.searchNamesSQL = oplogsql::OperationLogUserNamesSQL();
    // The list base calls this with its current search parts; the builder receives the two dates,
    // the search text and the row limit unchanged.
    s.query = [](const SearchParts &p) { return oplogsql::OperationLogSearchSQL(p.fromDate, p.toDate, p.text, p.limit); };
    s.searchHint = QStringLiteral("请录入日志有关的内容。可输入多个条件，以空格分隔");
    s.searchButtonText = QStringLiteral("搜索");
    s.dateLabel = QStringLiteral("从");
    s.dateToLabel = QStringLiteral("到");
    s.moreButton = false;
    s.minimumWidth = 700;
    return s;
}

TfrmOperationRecord::TfrmOperationRecord(QWidget *parent) : TfrmListBase(OperationLogListSpec(), parent)
{
    sbrefreshmodule = new QPushButton(QStringLiteral("更新显示格式"), this);
    sbrefreshmodule->setObjectName(QStringLiteral("sbrefreshmodule"));
    sbdelete = new QPushButton(QStringLiteral("删除"), this);
    sbdelete->setObjectName(QStringLiteral("sbdelete"));
    sbdelete->setToolTip(QStringLiteral("删除日志"));
    lRIZHISTAYDAYS = new QLabel(QStringLiteral("日志保留天数:"), this);
    cbRIZHISTAYDAYS = new QComboBox(this);
    cbRIZHISTAYDAYS->setObjectName(QStringLiteral("cbRIZHISTAYDAYS"));
    cbRIZHISTAYDAYS->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("180"),
                               QStringLiteral("360"), QStringLiteral("720")});
    cbRIZHISTAYDAYS->setToolTip(QStringLiteral("为节省空间，超过设定天数的操作日志，将会被系统自动删除"));
    // With autoDefault off, neither button can become a default button that Enter presses.
    for (QPushButton *b : {sbrefreshmodule, sbdelete})
        b->setAutoDefault(false);
    QHBoxLayout *row = toolRow();
    row->addWidget(sbrefreshmodule);
    row->addWidget(sbdelete);
    row->addStretch(1);
    row->addWidget(lRIZHISTAYDAYS);
    row->addWidget(cbRIZHISTAYDAYS);
    // Only the exact text "1" counts as administrator; for anyone else the label and box stay
    // hidden, and cbRIZHISTAYDAYSChange then returns early because the box is not visible.
    const bool admin = gIfAdmin == QLatin1String("1");
    lRIZHISTAYDAYS->setVisible(admin);
    cbRIZHISTAYDAYS->setVisible(admin);

    connect(sbdelete, &QPushButton::clicked, this, &TfrmOperationRecord::sbdeleteClick);
    connect(sbrefreshmodule, &QPushButton::clicked, this, &TfrmOperationRecord::sbrefreshmoduleClick);
    connect(cbRIZHISTAYDAYS, &QComboBox::currentIndexChanged, this, [this] { cbRIZHISTAYDAYSChange(); });
}

void TfrmOperationRecord::FormShow()
{
    TfrmListBase::FormShow();
    // setCurrentIndex raises currentIndexChanged, and without the flag the loaded value would be
    // sent back to the server as a new setting. If the stored days are not one of the six items,
    // findText gives -1 and the box shows no choice.
    m_loadingRetention = true;
    cbRIZHISTAYDAYS->setCurrentIndex(cbRIZHISTAYDAYS->findText(gSysParas.RIZHISTAYDAYS().trimmed()));
    m_loadingRetention = false;
}

void TfrmOperationRecord::sbdeleteClick()
{
    // The base's DeleteShownRows gets the confirmation text and a builder that turns a list of row
    // ids into the delete statement.
    DeleteShownRows(QStringLiteral("确实要删除操作日志吗？"), [](const QStringList &ids) { return oplogsql::OperationLogDeleteSQL(ids); });
}

void TfrmOperationRecord::sbrefreshmoduleClick()
{
    N2Click();
}

void TfrmOperationRecord::cbRIZHISTAYDAYSChange()
{
    // isVisibleTo(this) is false for non-administrators because the constructor hid the box. For
    // an administrator who picks "90", the statement is built with the text "90".
    if (m_loadingRetention || !cbRIZHISTAYDAYS->isVisibleTo(this))
        return;
    // A failure is not reported; nobody waits for it.
    SendUnwaited("TfrmOperationRecord::cbRIZHISTAYDAYSChange",
                 oplogsql::OperationLogRetentionSQL(cbRIZHISTAYDAYS->currentText()));
}

} // namespace tavrin
