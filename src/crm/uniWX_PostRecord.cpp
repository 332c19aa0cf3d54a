/*
 * Builds the WeChat send-log window on the shared list window. PostRecordListSpec describes its
 * view, search box, date range, row limit and query, and TfrmListBase does the searching and
 * showing. The window adds two buttons to the base's tool row: one deletes the rows on show, and
 * the other hands its click to N2Click.
 */
#include "crm/uniWX_PostRecord.h"

#include "common/Messages.h"
#include "crm/WxSql.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tavrin {

ListSpec PostRecordListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmWX_PostRecord");
    s.caption = QStringLiteral("微信通知发送日志");
    s.title = QStringLiteral("  微信通知发送列表");
    s.views = {{116, QStringLiteral("ZELMOR - 微信发送日志")}};
    s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::RowLimit;
    // An empty search box searches all rows instead of being refused.
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.toolbar = ListSpec::ToolbarSwitch::NoTest;
    s.searchColumns = wxsql::PostRecordSearchColumns();
    s.openingRange = DateItem::ThreeDays;
    s.searchNamesSQL = wxsql::PostRecordUserNamesSQL();
    // The query is built from the base's search parts: the date range, the typed words and the row
    // limit.
    s.query = [](const SearchParts &p) { return wxsql::PostRecordSQL(p.fromDate, p.toDate, p.text, p.limit); };
    s.searchHint = QStringLiteral("请录入日志有关的内容。可输入多个条件，以空格分隔");
    s.searchButtonText = QStringLiteral("搜索");
    s.dateLabel = QStringLiteral("从");
    s.dateToLabel = QStringLiteral("到");
    s.rowLimitLabel = QStringLiteral("返回行数:");
    s.moreButton = false;
    s.minimumWidth = 900;
    return s;
}

TfrmWX_PostRecord::TfrmWX_PostRecord(QWidget *parent) : TfrmListBase(PostRecordListSpec(), parent)
{
    // Only the base's spkuaijie button is renamed here; what it does is left to the base.
    spkuaijie->setObjectName(QStringLiteral("sbspb"));
    sbdelete = new QPushButton(QStringLiteral("删除"), this);
    sbdelete->setObjectName(QStringLiteral("sbdelete"));
    sbdelete->setToolTip(QStringLiteral("删除日志"));
    sbrefreshmodule = new QPushButton(QStringLiteral("更新显示格式"), this);
    sbrefreshmodule->setObjectName(QStringLiteral("sbrefreshmodule"));
    // Both buttons join the base's tool row with autoDefault off, and the stretch added after them
    // keeps them at the start of the row.
    for (QPushButton *b : {sbdelete, sbrefreshmodule}) {
        b->setAutoDefault(false);
        toolRow()->addWidget(b);
    }
    toolRow()->addStretch(1);
    connect(sbdelete, &QPushButton::clicked, this, &TfrmWX_PostRecord::sbdeleteClick);
    connect(sbrefreshmodule, &QPushButton::clicked, this, &TfrmWX_PostRecord::sbrefreshmoduleClick);
}

void TfrmWX_PostRecord::sbdeleteClick()
{
    // The question and a builder go to DeleteShownRows; the builder turns the ids of the rows on
    // show into PostRecordDeleteSQL.
    DeleteShownRows(QStringLiteral("确实要删除微信通知发送日志吗？"), [](const QStringList &ids) { return wxsql::PostRecordDeleteSQL(ids); });
}

void TfrmWX_PostRecord::sbrefreshmoduleClick()
{
    // The click is handed to N2Click unchanged.
    N2Click();
}

} // namespace tavrin
