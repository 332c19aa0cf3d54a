#include "shell/uniOperationRecord.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tavrin {


TfrmOperationRecord::TfrmOperationRecord(QWidget *parent) : TfrmListBase(parent)
{
    setObjectName(QStringLiteral("frmOperationRecord"));
    setWindowTitle(QStringLiteral("系统操作日志"));
    setFeatures(SearchBox | DateRange | DateMenu);
    setEmptySearch(EmptySearch::SearchesAll);
    setToolbarSwitch(ToolbarSwitch::NoTest, 0);
    setSearchColumns({QStringLiteral("FUserName"), QStringLiteral("FModule"), QStringLiteral("FOperation"),
                      QStringLiteral("FDeviceName"), QStringLiteral("FDeviceIP"), QStringLiteral("FMemo")});
    setTitleText(QStringLiteral("   操作日志列表"));
    sbsearch->setText(QStringLiteral("搜索"));
    lblDate->setText(QStringLiteral("从"));
    lblDateTo->setText(QStringLiteral("到"));
    lblDateTo->setVisible(true);
    edcs->setToolTip(QStringLiteral("请录入日志有关的内容。可输入多个条件，以空格分隔"));
    sbmore->hide();

    auto *rowLabel = new QLabel(QStringLiteral("查询返回记录:"), this);
    edfanhuirow = new QComboBox(this);
    edfanhuirow->setObjectName(QStringLiteral("edfanhuirow"));
    edfanhuirow->addItems({QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500"), QStringLiteral("1000"),
                           QStringLiteral("5000"), QStringLiteral("全部")});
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
    for (QPushButton *b : {sbrefreshmodule, sbdelete})
        b->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(rowLabel);
    row->addWidget(edfanhuirow);
    row->addWidget(sbrefreshmodule);
    row->addWidget(sbdelete);
    row->addStretch(1);
    row->addWidget(lRIZHISTAYDAYS);
    row->addWidget(cbRIZHISTAYDAYS);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertLayout(1, row);
    const bool admin = gIfAdmin == QLatin1String("1");
    lRIZHISTAYDAYS->setVisible(admin);
    cbRIZHISTAYDAYS->setVisible(admin);

    addView(111, QStringLiteral("ZELMOR - 功能操作日志"));
    setMinimumWidth(700);

    connect(sbdelete, &QPushButton::clicked, this, &TfrmOperationRecord::sbdeleteClick);
    connect(sbrefreshmodule, &QPushButton::clicked, this, &TfrmOperationRecord::sbrefreshmoduleClick);
    connect(cbRIZHISTAYDAYS, &QComboBox::currentIndexChanged, this, [this] { cbRIZHISTAYDAYSChange(); });
}

void TfrmOperationRecord::resizeEvent(QResizeEvent *event)
{
    TfrmListBase::resizeEvent(event);
    if (width() < 700)
        resize(700, height());
}

QString TfrmOperationRecord::LimitText(const QString &rowLimit)
{
    const QString t = rowLimit.trimmed();
    if (t == QStringLiteral("全部"))
        return QString();
    const auto n = ParseInteger(t, EmptyText::IsError);
    if (!n || t.contains(QLatin1Char(',')))
        return QString();
    return QStringLiteral(" limit 0,") + QString::number(*n);
}

QString TfrmOperationRecord::BuildSearchSQL(const QDate &from, const QDate &to, const QString &wordGroups,
                                           const QString &rowLimit)
{
    return QStringLiteral(" select * from piOperation  where FDateTime>=") + SqlQuote(FormatShortDate(from))
           + QStringLiteral(" and FDateTime<=") + SqlQuote(FormatShortDate(to.addDays(1))) + wordGroups
           + QStringLiteral(" order by FItemID desc ") + LimitText(rowLimit);
}

QString TfrmOperationRecord::BuildDeleteSQL(const QStringList &ids)
{
    QString list;
    for (const QString &id : ids)
        if (const auto n = ParseInteger(id, EmptyText::IsError))
            list += QString::number(*n) + QLatin1Char(',');
    if (list.isEmpty())
        return QString();
    return QStringLiteral("delete from piOperation where FItemID in(") + list + QStringLiteral("0)");
}

QString TfrmOperationRecord::SearchQuery(const SearchParts &parts)
{
    return BuildSearchSQL(dtpfrom->date(), dtpto->date(), parts.text, edfanhuirow->currentText());
}

void TfrmOperationRecord::FormShow()
{
    TfrmListBase::FormShow();
    const auto week = DateRangeOf(DateItem::Week, QDate::currentDate());
    dtpfrom->setDate(week.first);
    dtpto->setDate(week.second);
    edfanhuirow->setCurrentIndex(0);
    edcs->clear();
    edcs->setEditText(QString());
    DataSet *ds = nullptr;
    if (DATASRV_OpenDataSet(QStringLiteral("select distinct(fusername) from cq_user "), ds) && ds) {
        QStringList names;
        for (ds->first(); !ds->eof(); ds->next())
            names << ds->text(0 < ds->fieldCount() ? ds->fieldName(0) : QString());
        edcs->addItems(names);
        edcs->setEditText(QString());
    }
    m_loadingRetention = true;
    cbRIZHISTAYDAYS->setCurrentIndex(cbRIZHISTAYDAYS->findText(gSysParas.RIZHISTAYDAYS.trimmed()));
    m_loadingRetention = false;
}

void TfrmOperationRecord::sbdeleteClick()
{
    try {
        if (!ui::question(msg::caption(), QStringLiteral("确实要删除操作日志吗？")))
            return;
        TGRDisplayViewer *viewer = GRDV(0);
        TGridppReport *report = GR(0);
        if (!viewer || !report || !viewer->Running())
            return;
        QStringList ids;
        for (report->First(); !report->Eof(); report->Next())
            ids << report->FieldByName(QStringLiteral("FItemID")).AsString();
        const QString sql = BuildDeleteSQL(ids);
        if (sql.isEmpty())
            return;
        QString hint;
        if (DATASRV_ExecSQL(sql, hint))
            sbsearchClick();
        else
            msg::showWriteFailure(hint);
    } catch (...) {
        msg::showWriteFailure();
    }
}

void TfrmOperationRecord::sbrefreshmoduleClick()
{
    N2Click();
}

void TfrmOperationRecord::cbRIZHISTAYDAYSChange()
{
    if (m_loadingRetention || !cbRIZHISTAYDAYS->isVisibleTo(this))
        return;
    formkit::guarded("TfrmOperationRecord::cbRIZHISTAYDAYSChange", [&] {
        QString value = cbRIZHISTAYDAYS->currentText().trimmed();
        if (value.isEmpty() || !IsInt(value))
            value = QStringLiteral("30");
        QString hint;
        DATASRV_ExecSQL(QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(value) + QStringLiteral(" where fname=")
                            + SqlQuote(QStringLiteral("操作日志保留天数")),
                        hint);
    });
}

} // namespace tavrin
