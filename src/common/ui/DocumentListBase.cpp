/*
 * Turns the list window into a document list. It adds new and delete buttons and, when a print
 * kind is set, a print entry in the more menu. A double click opens the current row's document.
 * Each action takes its document kind from the kinds list, checks the kind's right through the
 * waiting helpers and acts on the current report row. Delete reads the stored status first, then
 * asks for confirmation, sends the delete and searches again.
 */
#include "common/ui/DocumentListBase.h"

#include "common/BillKinds.h"
#include "common/DocumentListSql.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/BillDocument.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/WindowRegistry.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/SessionRenewal.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <optional>

namespace tavrin {

namespace {

// The current row's field as trimmed text; empty without a current row.
QString currentText(TGridppReport *report, const QString &field)
{
    // With no records or no current record, the text is empty.
    if (!report || report->RecordCount() == 0 || report->RecNo() < 0)
        return QString();
    return report->FieldByName(field).AsString().trimmed();
}

} // namespace

DocumentListSpec StandardDocumentListSpec(const QString &name, const QString &caption, const QString &title,
                                          int templateId, const QString &reportTitle, int toolbarPermission)
{
    // One view of the given template and title, with every search feature on, an empty search
    // listing all rows and the toolbar switch checked.
    DocumentListSpec s;
    s.objectName = name;
    s.caption = caption;
    s.title = title;
    s.views = {{templateId, reportTitle}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu
                 | ListSpec::StatusFilter | ListSpec::MerchantPicker | ListSpec::SortToggle;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.toolbar = ListSpec::ToolbarSwitch::Checked;
    s.toolbarPermission = toolbarPermission;
    s.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    return s;
}

DocumentKindActions DocumentKindOf(int kind, const QString &windowClass, int open, int create, int remove)
{
    DocumentKindActions k;
    k.kind = kind;
    k.windowClass = windowClass;
    k.openPermission = open;
    k.newPermission = create;
    k.deletePermission = remove;
    return k;
}

TfrmDocumentListBase::TfrmDocumentListBase(const DocumentListSpec &spec, QWidget *parent)
    : TfrmListBase(spec, parent), m_doc(spec)
{
    sbnewbill = new QPushButton(QStringLiteral("新增"), PTOOLS);
    sbnewbill->setObjectName(QStringLiteral("sbnewbill"));
    sbnewbill->setToolTip(QStringLiteral("新增单据"));
    sbdelete = new QPushButton(QStringLiteral("删除"), PTOOLS);
    sbdelete->setObjectName(QStringLiteral("sbdelete"));
    sbdelete->setToolTip(QStringLiteral("删除选中的单据"));
    sbmore->setToolTip(QStringLiteral("更多其它功能"));
    // The buttons join the toolbar only when its layout is a horizontal box.
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout())) {
        tools->addWidget(sbnewbill);
        tools->addWidget(sbdelete);
    }
    // A list with print kind 0 gets no print entry.
    if (m_doc.printKind != 0) {
        pmmore->addSeparator();
        NPrint = pmmore->addAction(QStringLiteral("打印"));
        NPrint->setObjectName(QStringLiteral("NPrint"));
        connect(NPrint, &QAction::triggered, this, [this] { PrintClick(); });
    }
    connect(sbnewbill, &QPushButton::clicked, this, [this] { sbnewbillClick(); });
    connect(sbdelete, &QPushButton::clicked, this, [this] { sbdeleteClick(); });
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { GRDVContentCellDblClick(); });
    // No button is auto-default, so pressing Enter in a dialog presses none of them.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

QString TfrmDocumentListBase::SearchQuery(const SearchParts &parts)
{
    // The rows are ordered by the spec's newest-first and oldest-first flags and by the f_PAIXU
    // sort state.
    return doclistsql::DocumentListSQL(QueryHead(), parts, m_doc.orderNewestFirst, m_doc.orderOldestFirst, f_PAIXU);
}

const DocumentKindActions *TfrmDocumentListBase::CurrentKind() const
{
    // The first kind of the list serves every action; with no kinds, the double click, new and
    // delete do nothing.
    return m_doc.kinds.isEmpty() ? nullptr : &m_doc.kinds.first();
}

// Here a row's kind is simply the list's kind.
const DocumentKindActions *TfrmDocumentListBase::RowKind() { return CurrentKind(); }

void TfrmDocumentListBase::GRDVContentCellDblClick()
{
    formkit::guarded("TfrmDocumentListBase::GRDVContentCellDblClick", [&] {
        // A viewer that is not running has no rows, so nothing opens.
        if (!GRDV()->Running())
            return;
        const DocumentKindActions *k = RowKind();
        if (!k)
            return;
        // The key and window class are copied now, because the opening runs later, after the right
        // has been read.
        const QString key = currentText(GR(), k->keyField);
        const QString windowClass = k->windowClass;
        // The right, then the document's opening: each read off the window thread.
        RequirePermissionWaiting(this, k->openPermission, [key, windowClass] {
            const auto id = ParseInt32(key);
            // A key that is not a number or is not above 0, such as "0" or empty, opens nothing.
            if (!id || *id <= 0)
                return;
            OpenDocument(windowClass, key);
        });
    });
}

void TfrmDocumentListBase::sbnewbillClick()
{
    formkit::guarded("TfrmDocumentListBase::sbnewbillClick", [&] {
        const DocumentKindActions *k = CurrentKind();
        if (!k)
            return;
        const QString windowClass = k->windowClass;
        RequirePermissionWaiting(this, k->newPermission,
                                 [windowClass] { OpenDocument(windowClass, QStringLiteral("0"), DocumentLog::New); });
    });
}

void TfrmDocumentListBase::sbdeleteClick()
{
    // When guarded reports a failure of the press, the write-failure box is shown.
    if (!guarded("TfrmDocumentListBase::sbdeleteClick", [&] {
        const DocumentKindActions *k = CurrentKind();
        if (!k || !GRDV()->Running())
            return;
        const QString key = currentText(GR(), k->keyField);
        const QString no = currentText(GR(), QStringLiteral("FBILLNO"));
        const QString merchant = k->readsMerchantName ? currentText(GR(), QStringLiteral("FCSNAME")) : QString();
        // A key that does not parse, or a merchant id that does not parse for kinds that read it,
        // stops the delete before any server call.
        if (!ParseInt32(key))
            return;
        if (k->readsMerchantId && !ParseInt32(currentText(GR(), QStringLiteral("FCSID"))))
            return;
        // An unknown bill kind deletes nothing.
        const BillKindInfo *info = FindBillKind(k->kind);
        if (!info)
            return;
        // The right and the stored status in one step off the window thread (a delete whose outcome
        // is unknown goes again first, under its key).
        auto status = std::make_shared<std::optional<QString>>();
        const int permission = k->deletePermission;
        DecideListWrite(
            permission, key, QStringLiteral("删除"), [status, info, key] { *status = ReadBillStatus(*info, key); },
            [this, kind = *k, info, key, no, merchant, permission, status] {
                // A status that cannot be read refuses: an audited document must never be deleted on a guess.
                if (!*status) {
                    ui::warning(msg::caption(), msg::kReadFailed);
                    return;
                }
                // A document whose stored status is 已审核 is never deleted.
                if (**status == QStringLiteral("已审核")) {
                    ui::information(msg::caption(), doclistsql::AuditedNoDeleteText());
                    return;
                }
                // A kind without confirmText asks with empty text.
                if (!ui::question(msg::caption(), kind.confirmText ? kind.confirmText(no, merchant) : QString()))
                    return;
                // The log module is the kind's own module or, when that is empty, the bill kind's
                // name.
                const QString module = kind.deleteLogModule.isEmpty() ? info->nameIn(gBillParas) : kind.deleteLogModule;
                const QString sql =
                    doclistsql::DocumentDeleteSQL(kind.kind, key, module, kind.logMemo ? kind.logMemo(no, merchant) : no);
                // An empty statement sends nothing.
                if (sql.isEmpty())
                    return;
                const QString what = QStringLiteral("%1 %2 的删除").arg(info->nameIn(gBillParas), no);
                // After the delete the list is searched again; the description names the document
                // by its kind and number.
                SendDelete(sql, permission, key, what, [this] { sbsearchClick(); });
            });
    }))
        msg::showWriteFailure();
}

void TfrmDocumentListBase::PrintClick()
{
    formkit::guarded("TfrmDocumentListBase::PrintClick", [&] {
        // Printing needs a print kind and the SQL of a search already made.
        if (m_doc.printKind == 0 || ls_PrintSQL.isEmpty())
            return;
        // The rows searched at the press are printed once the right is held (a clerk's read on the
        // waiting road).
        WhenPermittedWaiting(this, m_doc.printPermission, [this, sql = ls_PrintSQL, kind = m_doc.printKind] {
            formkit::guarded("TfrmDocumentListBase::PrintClick", [&] {
                // The print-selection window is shown modally with the press's SQL and print kind.
                auto *w = new Tfrmbillprintselect(this);
                w->l_DATASQL = sql;
                w->l_InterID.clear();
                w->l_GongnengID = kind;
                w->l_IfPreview = 1;
                ui::execModal(w);
            });
        });
    });
}

} // namespace tavrin
