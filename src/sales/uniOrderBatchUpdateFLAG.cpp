/*
 * Sets up the list base for the completion-flag list, which fills from OrderFlagListSQL. The batch
 * press collects the ticked order ids and builds one FCLOSED update per order, completed when rb1
 * is ticked. After a confirmation, it sends the batch on the KeyedWriteRoad and searches again on
 * success. A write whose outcome is unknown is kept by the road. The next press resends it, and
 * closing the window waits until the road has settled it.
 */
#include "sales/uniOrderBatchUpdateFLAG.h"

#include "common/AuditEffects.h"
#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "sales/OrderBillSql.h"
#include "server/WritePress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace tavrin {

namespace {
const QString kCaption = QString(QChar(0x7f));
}

ListSpec OrderFlagListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmOrderBatchUpdateFLAG");
    s.caption = kCaption;
    s.title = QStringLiteral("批量标识完工情况-客户订货单");
    s.views = {{9, QStringLiteral("ZELMOR - 批量表示客户订货单完工情况")}};
    s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::TickColumn;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchColumns = ordersql::OrderSearchColumns();
    s.ownRowsUnlessPermission = 110118;
    s.merchants = MerchantList::Customers;
    s.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    s.searchButtonText = QStringLiteral("搜索");
    s.dateLabel = QStringLiteral("日期:   从");
    s.dateToLabel = QStringLiteral("到");
    s.fillParameters = false;
    return s;
}

TfrmOrderBatchUpdateFLAG::TfrmOrderBatchUpdateFLAG(QWidget *parent) : TfrmListBase(OrderFlagListSpec(), parent)
{
    rb1 = formkit::radioButton(this, "rb1", QStringLiteral("标识为: 已完工"));
    rb2 = formkit::radioButton(this, "rb2", QStringLiteral("标识为: 未完工"));
    rb1->setChecked(true);
    sbbatchqianhui = formkit::pushButton(this, "sbbatchqianhui", QStringLiteral("批量更改状态"));
    toolRow()->addWidget(rb1);
    toolRow()->addWidget(rb2);
    toolRow()->addWidget(sbbatchqianhui);
    toolRow()->addStretch(1);
    resize(1000, 620);
    auto *hint = formkit::label(this, "lhint", QStringLiteral("提示：被标识为已完工的客户订货单，在发货引用时，将不会再出现。"));
    layout()->addWidget(hint);
    connect(sbbatchqianhui, &QPushButton::clicked, this, &TfrmOrderBatchUpdateFLAG::sbbatchqianhuiClick);
}

// A kept change of a window that goes without a close is in the data folder: the next login settles it.
TfrmOrderBatchUpdateFLAG::~TfrmOrderBatchUpdateFLAG() = default;

// settleAtClose returns false while a kept change still has to be asked after. The close is then
// ignored, and the callback tries again later. The QPointer keeps that callback from touching a
// window already deleted.
void TfrmOrderBatchUpdateFLAG::closeEvent(QCloseEvent *event)
{
    // A kept change is asked after off the window thread first; the window closes once the user is told.
    if (!m_road.settleAtClose([self = QPointer<TfrmOrderBatchUpdateFLAG>(this)] {
            if (self)
                self->close();
        })) {
        event->ignore();
        return;
    }
    TfrmListBase::closeEvent(event);
}

QString TfrmOrderBatchUpdateFLAG::SearchQuery(const SearchParts &parts)
{
    return ordersql::OrderFlagListSQL(parts.dates, parts.searchText, parts.user);
}

void TfrmOrderBatchUpdateFLAG::sbbatchqianhuiClick()
{
    // A write already in flight makes the press do nothing, so one batch cannot be sent twice.
    if (WaitingWriteRunning(this))
        return;
    // The kept batch is resent unchanged, ignoring whatever rows are ticked now.
    if (m_road.kept()) {   // the change of unknown outcome goes again as it was
        const WritePress press;
        m_road.sendAgain(QStringLiteral("更改"));
        return;
    }
    QStringList ids;
    const bool walked = ForEachTicked([&ids](TGridppReport *r) {
        const QString id = r->FieldByName(QStringLiteral("FINTERID")).AsString().trimmed();
        const auto v = ParseInteger(id, EmptyText::IsError);
        if (v && *v > 0)
            ids << QString::number(*v);
    });
    // When ForEachTicked reports it did not walk the rows, the press stops without a message.
    if (!walked)
        return;
    if (ids.isEmpty()) {
        ui::information(msg::caption(), msg::kTickFirst);
        return;
    }
    // rb1 ticked gives FCLOSED=1 (completed), and rb2 gives 0. The window title becomes the log
    // module.
    const auto batch = ordersql::BuildOrderFlagBatch(ids, rb1->isChecked(), windowTitle());
    if (!batch)
        return;
    const int answer = ui::seam().message(ui::Message{msg::caption(), QStringLiteral("确实要更改选中的客户订货单标识吗？"),
                                                      ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok});
    if (answer != ui::Ok)
        return;
    const WritePress press;
    m_road.send(
        QStringLiteral("正在保存…"), JoinBatchLines(*batch),
        [this](bool written, const QString &hint, bool) {
            if (!written) {
                msg::showWriteFailure(hint);
                return;
            }
            sbsearchClick();
        },
        QStringLiteral("更改"), QStringLiteral("%1张客户订货单的完工标识").arg(ids.size()));
}

} // namespace tavrin
