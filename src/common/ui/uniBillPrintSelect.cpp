/*
 * Runs the dialog that lists the print templates of one document kind (l_GongnengID), prints or
 * previews the chosen one with its rows, and administers templates under the administrator's
 * right. Reads go through waiting calls, whose answers come back on the window thread. Each press
 * first checks WaitingWriteRunning, so no second action starts while a write is under way. The
 * AUTOCLOSE and SHOWDIALOG boxes, and for delivery notes the last template printed, are kept in
 * the PRINT section of the settings file. After a delivery note has printed, the dialog writes its
 * printed mark. TfrmAddPrintModule adds or edits one template row and can upload its file.
 */
#include "common/ui/uniBillPrintSelect.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "platform/ui/ShellOpen.h"

#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDesignForm.h"
#include "common/PrintTemplateCache.h"
#include "common/PrintTemplateSql.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tavrin {

// Points to the dialog that is open. The constructor sets it, and the destructor clears it only
// while it still points to that dialog.
Tfrmbillprintselect *frmbillprintselect = nullptr;

// A replaceable hook. By default it opens the page through the platform's link opener, and
// reportLoadFailure calls it only when it is set.
std::function<void(const QUrl &)> Tfrmbillprintselect::openSupportPage = [](const QUrl &url) {
    platform::OpenLink(url.toString());
};

namespace {

// Column order of the grid. FormShow hides ColId and ColKind, and the selection helpers read them
// by these indices.
enum GridColumn { ColNo = 0, ColId, ColKind, ColName, ColDescription };

QString supportUrl()
{
    // The support address can be overridden by the SUPPORTURL config value. The literal is only
    // its default.
    return ReadConfigValue(QStringLiteral("SUPPORTURL"), QStringLiteral("https://www.zelmor.com/support"));
}

// A template file the report engine cannot load: the template by its name and the reason, then
// the support page.
void reportLoadFailure(const QString &name, const QString &reason)
{
    ui::error(msg::caption(), QStringLiteral("打印启动时产生异常，一般是由于COM组件注册失败造成！") + QLatin1Char('\r')
                               + QStringLiteral("原因：打印模板“%1”：%2。如需帮助，请联系技术支持。").arg(name, reason));
    if (Tfrmbillprintselect::openSupportPage)
        Tfrmbillprintselect::openSupportPage(QUrl(supportUrl()));
}

// The administrator's right and the reads of a step in one call on the waiting road: then gets the
// rows (one data set per text) on the window thread, or null when the reads failed; a refusal (or
// the right's failed read) shows instead.
void underAdminRight(QWidget *owner, const QString &waitText, const QStringList &reads,
                     std::function<void(QList<DataSet> *rows)> then)
{
    // An empty refusal together with empty rows means the right was granted but a read failed.
    // then receives null in that case.
    struct Read {
        QString refusal;
        std::optional<QList<DataSet>> rows;
    };
    RunWaitingCall<Read>(
        owner, waitText,
        [reads] {
            Read r;
            // The right is read before any statement. A refusal, or a failed read of the right,
            // stops the call with no template reads.
            r.refusal = PermissionRefusal(0);
            if (!r.refusal.isEmpty())
                return r;
            QList<DataSet> rows;
            // With no statements the rows stay an empty list, so then still gets a non-null
            // pointer. Otherwise every statement must return its own data set.
            if (reads.isEmpty() || (DATASRV_OpenDataSets(reads, rows) && rows.size() == reads.size()))
                r.rows = std::move(rows);
            return r;
        },
        [then = std::move(then)](Read &r, bool) {
            if (!r.refusal.isEmpty()) {
                ui::information(msg::caption(), r.refusal);
                return;
            }
            // The pointer points into r and is valid only for the duration of then.
            then(r.rows ? &*r.rows : nullptr);
        });
}

// A template's file stored on the waiting road: done gets the outcome and the server's hint.
void uploadWaiting(QWidget *owner, const QString &file, const QString &id, const QString &name,
                   std::function<void(bool stored, const QString &hint)> done)
{
    struct Sent {
        bool stored = false;
        QString hint;
    };
    RunWaitingCall<Sent>(
        owner, QStringLiteral("正在上传打印模板…"),
        [file, id, name] {
            Sent s;
            // The server fills s.hint, which is shown when the store fails.
            s.stored = DATASRV_UploadPrintTemplate(file, id, name, s.hint);
            return s;
        },
        [done = std::move(done)](Sent &s, bool) { done(s.stored, s.hint); });
}

// The text a failed store of a template's file shows: the server's hint, or that the server did not
// answer, or fallback.
QString uploadFailureText(const QString &hint, const QString &fallback)
{
    return hint.isEmpty() ? FailureOr(fallback) : hint;
}

} // namespace

Tfrmbillprintselect::Tfrmbillprintselect(QWidget *parent) : QDialog(parent)
{
    // The global pointer is set here so other code can reach the open dialog.
    frmbillprintselect = this;
    setObjectName(QStringLiteral("frmbillprintselect"));
    // Closing deletes the dialog, and the destructor then clears frmbillprintselect.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("单据打印格式"));
    resize(560, 380);
    auto *lay = new QVBoxLayout(this);

    auto *admin = new QHBoxLayout;
    sbnew = new QPushButton(QStringLiteral("管理"), this);
    sbnew->setObjectName(QStringLiteral("sbnew"));
    sbupload = new QPushButton(QStringLiteral("上传下载"), this);
    sbupload->setObjectName(QStringLiteral("sbupload"));
    sbedit = new QPushButton(QStringLiteral("设计"), this);
    sbedit->setObjectName(QStringLiteral("sbedit"));
    admin->addWidget(sbnew);
    admin->addWidget(sbupload);
    admin->addWidget(sbedit);
    admin->addStretch();
    lay->addLayout(admin);
    pmmanage = new QMenu(this);
    pmmanage->setObjectName(QStringLiteral("pmmanage"));
    connect(pmmanage->addAction(QStringLiteral("新增打印模板")), &QAction::triggered, this, [this] { nnewClick(); });
    connect(pmmanage->addAction(QStringLiteral("编辑选中的打印模板")), &QAction::triggered, this, [this] { neditClick(); });
    connect(pmmanage->addAction(QStringLiteral("删除选中的打印模板")), &QAction::triggered, this, [this] { ndeleteClick(); });
    pmupload = new QMenu(this);
    pmupload->setObjectName(QStringLiteral("pmupload"));
    connect(pmupload->addAction(QStringLiteral("上传打印模板")), &QAction::triggered, this, [this] { nuploadClick(); });
    connect(pmupload->addAction(QStringLiteral("下载打印模板")), &QAction::triggered, this, [this] { ndownloadClick(); });
    // Both admin buttons open their menus at the mouse position instead of under the button.
    connect(sbnew, &QPushButton::clicked, this, [this] { pmmanage->popup(QCursor::pos()); });
    connect(sbupload, &QPushButton::clicked, this, [this] { pmupload->popup(QCursor::pos()); });

    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QString(), QStringLiteral("FItemID"), QStringLiteral("FGongneng"),
                                     QStringLiteral("打印模板名称"), QStringLiteral("说明")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(ColName, 200);
    lay->addWidget(grid, 1);

    cbautoclose = new QCheckBox(QStringLiteral("打印完毕自动关闭本窗口"), this);
    cbautoclose->setObjectName(QStringLiteral("cbautoclose"));
    cbshowdialog = new QCheckBox(QStringLiteral("打印时显示打印机选择框"), this);
    cbshowdialog->setObjectName(QStringLiteral("cbshowdialog"));
    lay->addWidget(cbautoclose);
    lay->addWidget(cbshowdialog);

    auto *buttons = new QHBoxLayout;
    btnyes = new QPushButton(QStringLiteral("确定打印 (&S)"), this);
    btnyes->setObjectName(QStringLiteral("btnyes"));
    btnyes->setDefault(true);
    sbclose = new QPushButton(QStringLiteral("关闭"), this);
    sbclose->setObjectName(QStringLiteral("sbclose"));
    buttons->addStretch();
    buttons->addWidget(btnyes);
    buttons->addWidget(sbclose);
    lay->addLayout(buttons);

    connect(btnyes, &QPushButton::clicked, this, [this] { btnyesClick(); });
    // A double-click on any cell prints the current row, just like the print button.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { btnyesClick(); });
    connect(sbclose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbedit, &QPushButton::clicked, this, [this] { sbeditClick(); });
}

Tfrmbillprintselect::~Tfrmbillprintselect()
{
    // The pointer is cleared only when it still refers to this dialog, so a newer dialog that took
    // it over keeps it.
    if (frmbillprintselect == this)
        frmbillprintselect = nullptr;
}

QString Tfrmbillprintselect::settingsFile() const
{
    // settingsFile picks setting.ini in the exe directory, or SettingsFilePath() when ExePath is
    // empty.
    return gSysParas.ExePath().isEmpty() ? SettingsFilePath() : gSysParas.ExePath() + QStringLiteral("setting.ini");
}

void Tfrmbillprintselect::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown makes FormShow run once, on the first show, after the caller has set l_GongnengID
    // and the other l_ fields.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfrmbillprintselect::FormShow()
{
    formkit::guarded("Tfrmbillprintselect::FormShow", [&] {
        grid->setColumnHidden(ColId, true);
        grid->setColumnHidden(ColKind, true);
        const QString ini = settingsFile();
        // A missing key reads as "1", so both boxes start checked until the user unchecks them and
        // prints.
        cbautoclose->setChecked(ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("AUTOCLOSE"), QStringLiteral("1")) == QLatin1String("1"));
        cbshowdialog->setChecked(ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("SHOWDIALOG"), QStringLiteral("1")) == QLatin1String("1"));
        grid->setColumnWidth(ColNo, 22);
        // The template remembered last time is reselected only for delivery notes, and only after
        // the asynchronous load has filled the grid.
        LoadTemplates(l_GongnengID, [this, ini] {
            if (l_GongnengID != billkind::Delivery)
                return;
            grid->setFocus();
            selectByName(ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("TEMPLATENAME")).trimmed());
        });
    });
}

void Tfrmbillprintselect::setButtonsOpen(bool open)
{
    for (QPushButton *b : {btnyes, sbnew, sbupload, sbedit})
        b->setEnabled(open);
}

void Tfrmbillprintselect::selectByName(const QString &name)
{
    if (name.isEmpty())
        return;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem *it = grid->item(r, ColName);
        if (it && it->text().trimmed() == name) {
            grid->selectRow(r);
            break;
        }
    }
}

void Tfrmbillprintselect::LoadTemplates(int kind, std::function<void()> then)
{
    // Read on the waiting road; a failed read leaves the list empty and the buttons shut, and says why.
    ReadWaiting(this, QStringLiteral("正在读取打印模板…"), printsql::TemplatesSQL(kind),
                [this, then = std::move(then)](DataSet *ds) {
                    // One empty row is kept even when the read fails or finds nothing. Then row 0
                    // exists but has no items, so selectedId and selectedName return empty text
                    // and the buttons refuse.
                    grid->clearContents();
                    grid->setRowCount(1);
                    // The print and admin buttons are enabled only when the read succeeded. A
                    // failed read leaves them disabled until the next successful load.
                    setButtonsOpen(ds != nullptr);
                    if (!ds) {
                        msg::showReadFailure();
                        return;
                    }
                    if (ds->recordCount() > 0)
                        grid->setRowCount(ds->recordCount());
                    int r = 0;
                    for (ds->first(); !ds->eof(); ds->next(), ++r) {
                        // ColNo shows a running number from 1, while FItemID and FGongneng stay in
                        // the hidden columns.
                        const QStringList cells{QString::number(r + 1), ds->text(QStringLiteral("FItemID")),
                                                ds->text(QStringLiteral("FGongneng")), ds->text(QStringLiteral("FName")),
                                                ds->text(QStringLiteral("FDescription"))};
                        for (int c = 0; c < cells.size(); ++c) {
                            auto *it = new QTableWidgetItem(cells[c]);
                            if (c == ColNo)
                                it->setTextAlignment(Qt::AlignCenter);
                            grid->setItem(r, c, it);
                        }
                    }
                    grid->selectRow(0);
                    if (then)
                        then();
                });
}

QString Tfrmbillprintselect::selectedId() const
{
    // Without a current row, row 0 is used, which is the row LoadTemplates selects.
    const int r = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    const QTableWidgetItem *it = grid->item(r, ColId);
    return it ? it->text().trimmed() : QString();
}

QString Tfrmbillprintselect::selectedName() const
{
    const int r = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    const QTableWidgetItem *it = grid->item(r, ColName);
    return it ? it->text().trimmed() : QString();
}

printcache::Entry Tfrmbillprintselect::selectedEntry() const
{
    const int r = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    const QTableWidgetItem *kind = grid->item(r, ColKind);
    // A kind that is missing or not a number becomes 0.
    return {selectedName(), kind ? kind->text().trimmed().toInt() : 0};
}

QString Tfrmbillprintselect::kindQuery(int kind) const
{
    // The rows this window prints when the template is of its kind; else, for a document kind, the
    // columns of its print rows without a row; else none (the designer then checks no names).
    QString query = kind == l_GongnengID ? dataQuery() : QString();
    if (query.trimmed().isEmpty())
        if (const BillKindInfo *k = FindBillKind(kind))
            query = k->printQuery(QStringLiteral("0"));
    return query.trimmed().isEmpty() ? QString() : query;
}

QString Tfrmbillprintselect::dataQuery() const
{
    const BillKindInfo *kind = FindBillKind(l_GongnengID);
    // A kind that FindBillKind does not know prints with l_DATASQL exactly as the caller set it.
    if (!kind)
        return l_DATASQL;
    // The document id enters the statement only as a whole number.
    const std::optional<qint64> id = ParseInteger(l_InterID, EmptyText::IsError);
    // An empty or non-numeric l_InterID gives no query, so the template prints without rows.
    if (!id)
        return QString();
    return kind->printQuery(QString::number(*id));
}

void Tfrmbillprintselect::btnyesClick()
{
    if (WaitingWriteRunning(this))
        return;
    formkit::guarded("Tfrmbillprintselect::btnyesClick", [&] {
        QString fileId, name;
        if (!selectedTemplate(fileId, name, QStringLiteral("请选择一个打印模板！")))
            return;
        // The template's file (when this computer has none for this row: the cached file serves
        // only the template it was fetched for, ids of deleted templates being given out again) and
        // the rows are read in one call on the waiting road; the print starts once both are here.
        const printcache::Entry entry = selectedEntry();
        const QString query = dataQuery();
        QStringList reads;
        // The template's file is read only when printcache::needsFetch says this computer's copy
        // cannot serve this row.
        if (printcache::needsFetch(fileId, entry))
            reads << printcache::TemplateSql(fileId);
        if (!query.trimmed().isEmpty())
            reads << query;
        // With nothing to read, printing starts at once from the file already on disk and without
        // rows.
        if (reads.isEmpty()) {
            printFetched(fileId, name, nullptr);
            return;
        }
        ReadWaitingSets(this, QStringLiteral("正在读取打印模板…"), reads,
                        [this, fileId, name, entry, reads, query](QList<DataSet> *rows) {
                            // A print whose template or rows could not be read prints nothing.
                            if (!rows) {
                                msg::showReadFailure();
                                return;
                            }
                            // The data rows come from the last set because the query is appended
                            // after the template's statement. They are copied before the list is
                            // moved away.
                            const DataSet printed = query.trimmed().isEmpty() ? DataSet() : rows->last();
                            // printcache::ensure runs while this scope holds the sets just read
                            // together with their statements.
                            const ReadAheadScope ahead(reads, std::move(*rows));
                            if (!printcache::ensure(fileId, entry)) {
                                ui::warning(msg::caption(), QStringLiteral("打印模板不存在，请重新下载此打印模板！"));
                                return;
                            }
                            printFetched(fileId, name, query.trimmed().isEmpty() ? nullptr : &printed);
                        });
    });
}

void Tfrmbillprintselect::printFetched(const QString &fileId, const QString &name, const DataSet *rows)
{
    formkit::guarded("Tfrmbillprintselect::printFetched", [&] {
        const QString file = printTemplatePath(fileId);
        if (!QFileInfo(file).isFile()) {
            ui::warning(msg::caption(), QStringLiteral("打印模板不存在，请重新下载此打印模板！"));
            return;
        }
        auto *gr = new TGridppReport(this);
        // The flag is reset before this print. ReportPrintEnd sets it only if the report signals
        // the end of the print while the call below runs.
        m_printEnded = false;
        connect(gr, &TGridppReport::PrintEnd, this, [this] { ReportPrintEnd(); });
        // A template file that will not load is deleted with its report, and the reason goes to
        // reportLoadFailure.
        if (!gr->LoadFromFile(file)) {
            const QString reason = gr->LastError();
            delete gr;
            reportLoadFailure(name, reason);
            return;
        }
        // The printer by name; the template's paper settings stay as they were.
        const double paperWidth = gr->Printer().PaperWidth;
        const double paperHeight = gr->Printer().PaperHeight;
        // An empty PRINTERNAME leaves the template's printer as it is.
        if (!gSysParas.PRINTERNAME().trimmed().isEmpty())
            gr->Printer().PrinterName = gSysParas.PRINTERNAME().trimmed();
        gr->Printer().PaperWidth = paperWidth;
        gr->Printer().PaperHeight = paperHeight;
        gr->SetTitle(QStringLiteral("ZELMOR - 打印"));
        for (int i = 0; i < gPrintParamNames.size(); ++i)
            if (gr->ParameterIndex(gPrintParamNames[i]) > 0)
                gr->ParameterByName(gPrintParamNames[i]).SetAsString(gPrintParamValues.value(i));
        // Rows are bound only when the template has a detail grid and at least one row was read.
        if (gr->HasDetailGrid() && rows && rows->recordCount() > 0)
            gr->SetDataSet(*rows);
        // A print that could not start (no printer, a template that cannot be printed whole) says
        // so with the template's name; a cancelled dialog says nothing.
        const bool done = l_IfPreview == 0 ? gr->Print(cbshowdialog->isChecked())
                                           : l_IfPreview == 1 ? gr->PrintPreview(true) : true;
        if (!done && !gr->LastError().isEmpty())
            ui::error(msg::caption(), QStringLiteral("打印模板“%1”无法打印：%2").arg(name, gr->LastError()));
        delete gr;

        const QString ini = settingsFile();
        // Only a template that printed (or previewed) becomes the one offered next time; one that
        // was refused or cancelled is not.
        if (l_GongnengID == billkind::Delivery && done)
            WriteIniString(ini, QStringLiteral("PRINT"), QStringLiteral("TEMPLATENAME"), name);
        // Both checkbox settings are written after every attempt, whether or not the print
        // succeeded.
        WriteIniString(ini, QStringLiteral("PRINT"), QStringLiteral("AUTOCLOSE"), cbautoclose->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        WriteIniString(ini, QStringLiteral("PRINT"), QStringLiteral("SHOWDIALOG"), cbshowdialog->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        const bool autoClose = cbautoclose->isChecked();
        // The printed mark goes once the print has ended; the window closes after its answer.
        if (m_printEnded && markPrinted([this, autoClose] {
                if (autoClose)
                    close();
            }))
            return;
        if (autoClose)
            close();
    });
}

void Tfrmbillprintselect::ReportPrintEnd() { m_printEnded = true; }

bool Tfrmbillprintselect::markPrinted(std::function<void()> then)
{
    // Only delivery notes with a numeric, non-zero l_InterID get the mark. Any other case returns
    // false, so the caller closes at once.
    if (l_GongnengID != billkind::Delivery)
        return false;
    const std::optional<qint64> id = ParseInteger(l_InterID, EmptyText::IsError);
    if (!id || *id == 0)
        return false;
    // One statement that marks only a note not yet marked: sent twice, it is written once.
    SendWaitingBatch(this, QStringLiteral("正在保存打印标记…"), printsql::MarkPrintedSQL(*id), std::move(then), true);
    return true;
}

void Tfrmbillprintselect::sbeditClick()
{
    if (WaitingWriteRunning(this))
        return;
    formkit::guarded("Tfrmbillprintselect::sbeditClick", [&] {
        // The right, the template's file (fetched again) and the rows of its kind in one call.
        const std::optional<int> n = ParseInt32(selectedId());
        const QString name = selectedName();
        const bool chosen = n && *n >= 1 && !name.isEmpty();
        const QString fileId = chosen ? QString::number(*n) : QString();
        const printcache::Entry entry = selectedEntry();
        const QString rowsQuery = kindQuery(entry.kind);
        QStringList reads;
        if (chosen) {
            reads << printcache::TemplateSql(fileId);
            if (!rowsQuery.isEmpty())
                reads << rowsQuery;
        }
        underAdminRight(this, QStringLiteral("正在读取打印模板…"), reads,
                        [this, chosen, fileId, name, entry, reads, rowsQuery](QList<DataSet> *rows) {
            if (!chosen) {
                ui::warning(msg::caption(), QStringLiteral("请选择一个打印模板！"));
                return;
            }
            if (!rows) {
                msg::showReadFailure();
                return;
            }
            // The kind's rows are the last set and are copied out before the sets are moved into
            // the scope.
            const DataSet kindRows = rowsQuery.isEmpty() ? DataSet() : rows->last();
            {
                const ReadAheadScope ahead(reads, std::move(*rows));
                // The true argument fetches the file again even when this computer already has a
                // copy.
                printcache::fetch(fileId, entry, true);
            }
            designFetched(fileId, name, kindRows);
        });
    });
}

void Tfrmbillprintselect::designFetched(const QString &fileId, const QString &name, const DataSet &kindRows)
{
    formkit::guarded("Tfrmbillprintselect::designFetched", [&] {
        const QString file = printTemplatePath(fileId);
        if (!QFileInfo::exists(file)) {
            ui::warning(msg::caption(), QStringLiteral("此打印模板不存在，请检查！"));
            return;
        }
        {
            // The report loads once as a test inside its own block, so it is destroyed before the
            // designer opens the same file.
            TGridppReport test;
            if (!test.LoadFromFile(file)) {
                reportLoadFailure(name, test.LastError());
                return;
            }
        }
        auto *form = new TReportDesignForm(this);
        form->l_FileName = fileId + QStringLiteral(".grf");
        form->l_FilePath = QFileInfo(file).absolutePath() + QLatin1Char('/');
        form->l_Rows = kindRows;
        ui::execModal(form);
        delete form;
        // The file goes back to the data set whether or not it was saved.
        if (QFileInfo(file).size() > 500 * 1024) {
            ui::information(msg::caption(), QStringLiteral("无法存储打印模板文件！") + QLatin1Char('\r')
                                             + QStringLiteral("原因：超过文件上传限制！文件大小须在500K以内！"));
            return;
        }
        // The file is uploaded back whether or not it was changed in the designer. Only a failure
        // is reported.
        uploadWaiting(this, file, fileId, name, [](bool stored, const QString &hint) {
            if (!stored)
                ui::warning(msg::caption(), uploadFailureText(hint, QStringLiteral("暂时无法存储打印模板文件，请稍后再试！")));
        });
    });
}

// ---- Template administration ----

bool Tfrmbillprintselect::selectedTemplate(QString &id, QString &name, const QString &refusal)
{
    const std::optional<int> n = ParseInt32(selectedId());
    name = selectedName();
    // Example: an id of "0", a non-numeric id or an empty name refuses with the given text, and id
    // and name are left unset for the caller.
    if (!n || *n < 1 || name.isEmpty()) {
        ui::warning(msg::caption(), refusal);
        return false;
    }
    id = QString::number(*n);
    return true;
}

void Tfrmbillprintselect::reloadKeepingSelection(const QString &name)
{
    // A dialog with no kind does not reload.
    if (l_GongnengID == 0)
        return;
    LoadTemplates(l_GongnengID, [this, name] {
        if (l_GongnengID != billkind::Delivery)
            return;
        grid->setFocus();
        selectByName(name);
        // The number column's width is set again after the reload.
        grid->setColumnWidth(ColNo, 22);
    });
}

void Tfrmbillprintselect::nnewClick()
{
    if (WaitingWriteRunning(this))
        return;
    // No statements are sent, so only the right is read and the rows pointer is not used.
    underAdminRight(this, QStringLiteral("正在读取…"), {}, [this](QList<DataSet> *) {
        formkit::guarded("Tfrmbillprintselect::nnewClick", [&] {
            auto *dlg = new TfrmAddPrintModule(this);
            dlg->l_IFNEW = true;
            dlg->l_ItemID = QStringLiteral("0");
            dlg->l_GongnengID = QString::number(l_GongnengID);
            ui::execModal(dlg);
            const bool ok = dlg->l_IFOK;
            delete dlg;
            // The list reloads only when the dialog confirmed a template.
            if (ok && l_GongnengID != 0)
                LoadTemplates(l_GongnengID);
        });
    });
}

void Tfrmbillprintselect::neditClick()
{
    if (WaitingWriteRunning(this))
        return;
    const std::optional<int> n = ParseInt32(selectedId());
    const QString before = selectedName();
    // The right and the template's description in one call.
    const QStringList reads = n ? QStringList{printsql::TemplateDescriptionSQL(*n)} : QStringList();
    underAdminRight(this, QStringLiteral("正在读取…"), reads, [this, n, before](QList<DataSet> *rows) {
        formkit::guarded("Tfrmbillprintselect::neditClick", [&] {
            if (!n) {
                ui::warning(msg::caption(), QStringLiteral("请选中一个打印模板，再使用编辑功能！"));
                return;
            }
            if (!rows) {
                msg::showReadFailure();
                return;
            }
            // One statement was sent, so the first set is its answer. An empty set leaves the
            // description blank.
            DataSet &row = rows->first();
            row.first();
            auto *dlg = new TfrmAddPrintModule(this);
            dlg->l_IFNEW = false;
            dlg->l_ItemID = QString::number(*n);
            dlg->l_ModuleName = before;
            dlg->l_GongnengID = QString::number(l_GongnengID);
            dlg->l_Description = row.eof() ? QString() : row.text(QStringLiteral("FDescription"));
            ui::execModal(dlg);
            const bool ok = dlg->l_IFOK;
            delete dlg;
            if (ok)
                reloadKeepingSelection(before);
        });
    });
}

void Tfrmbillprintselect::ndeleteClick()
{
    if (WaitingWriteRunning(this))
        return;
    underAdminRight(this, QStringLiteral("正在读取…"), {}, [this](QList<DataSet> *) {
        formkit::guarded("Tfrmbillprintselect::ndeleteClick", [&] {
            // The selection is read when the right's answer arrives, not at the press.
            const std::optional<int> n = ParseInt32(selectedId());
            if (!n) {
                ui::warning(msg::caption(), QStringLiteral("请选中一个打印模板，再使用删除功能！"));
                return;
            }
            // Nothing is deleted unless the user confirms the named template.
            if (!ui::question(msg::caption(), QStringLiteral("确实要删除打印模板【") + selectedName() + QStringLiteral("】吗？")))
                return;
            const QString id = QString::number(*n);
            SendWaitingBatch(this, QStringLiteral("正在删除…"), printsql::TemplateDeleteSQL(*n), [this, id] {
                // The id goes to the next new template: this computer's copy must not print for it.
                printcache::forget(id);
                if (l_GongnengID != 0)
                    LoadTemplates(l_GongnengID);
            }, true);
        });
    });
}

void Tfrmbillprintselect::nuploadClick()
{
    if (WaitingWriteRunning(this))
        return;
    underAdminRight(this, QStringLiteral("正在读取…"), {}, [this](QList<DataSet> *) {
        formkit::guarded("Tfrmbillprintselect::nuploadClick", [&] {
            QString id, name;
            if (!selectedTemplate(id, name, QStringLiteral("请选择一个打印模板！")))
                return;
            ui::FileRequest req;
            req.mode = ui::FileMode::Open;
            req.caption = QStringLiteral("上传打印模板");
            req.filter = QStringLiteral("打印模板文件 (*.grf *.GRF)");
            req.directory = gSysParas.ExePath() + QStringLiteral("printtemplate");
            req.suggestedName = name + QStringLiteral(".grf");
            const QString file = ui::seam().file(req);
            // A cancelled file dialog, or a path that does not exist, ends the upload silently.
            if (file.isEmpty() || !QFileInfo::exists(file))
                return;
            if (!ui::question(msg::caption(), QStringLiteral("注意：上传将覆盖原有打印模板文件。\r\r是否上传打印模板【") + name
                                               + QStringLiteral("】？")))
                return;
            // The size is checked after the user has confirmed the overwrite. A file over 500 KB
            // is refused without sending.
            if (IsFileLargerThanKB(file, 500)) {
                ui::information(msg::caption(), QStringLiteral("超过文件上传限制！文件大小须在500K以内！"));
                return;
            }
            uploadWaiting(this, file, id, name, [](bool stored, const QString &hint) {
                if (stored)
                    ui::information(msg::caption(), QStringLiteral("上传打印模板文件成功！"));
                else
                    ui::warning(msg::caption(), uploadFailureText(hint, QStringLiteral("暂时无法上传打印模板文件，请稍后再试！")));
            });
        });
    });
}

void Tfrmbillprintselect::ndownloadClick()
{
    if (WaitingWriteRunning(this))
        return;
    underAdminRight(this, QStringLiteral("正在读取…"), {}, [this](QList<DataSet> *) {
        formkit::guarded("Tfrmbillprintselect::ndownloadClick", [&] {
            QString id, name;
            if (!selectedTemplate(id, name, QStringLiteral("请选择一个打印模板！")))
                return;
            // The overwrite question appears only when this computer already has the file.
            if (QFileInfo::exists(printTemplatePath(id))
                && !ui::question(msg::caption(), QStringLiteral("打印模板已存在，下载将覆盖原打印模板，继续吗？")))
                return;
            const QStringList reads{printcache::TemplateSql(id)};
            ReadWaitingSets(this, QStringLiteral("正在下载打印模板…"), reads,
                            [id, entry = selectedEntry(), reads](QList<DataSet> *rows) {
                                bool fetched = false;
                                if (rows) {
                                    const ReadAheadScope ahead(reads, std::move(*rows));
                                    // fetched stays false when the read failed. Either failure
                                    // shows the same error.
                                    fetched = printcache::fetch(id, entry, true);
                                }
                                if (fetched)
                                    ui::information(msg::caption(), QStringLiteral("成功下载打印模板。"));
                                else
                                    ui::error(msg::caption(), FailureOr(QStringLiteral("打印模板下载失败！请稍后再尝试！")));
                            });
        });
    });
}

// ---- TfrmAddPrintModule ----

TfrmAddPrintModule::TfrmAddPrintModule(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddPrintModule"));
    setWindowTitle(QStringLiteral("管理打印模板"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edpath = new QLineEdit(this);
    edpath->setObjectName(QStringLiteral("edpath"));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("…"));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edpath, 1);
    pathRow->addWidget(browse);
    edDescription = new QLineEdit(this);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    form->addRow(QStringLiteral("打印模板名称:"), edName);
    form->addRow(QStringLiteral("模板文件路径:"), pathRow);
    form->addRow(QStringLiteral("模板文件说明:"), edDescription);
    lay->addLayout(form);
    // When checked, the row is saved without a file and the path is not required.
    cbnofile = new QCheckBox(QStringLiteral("不上传模板文件(无须录入”模板文件路径“)"), this);
    cbnofile->setObjectName(QStringLiteral("cbnofile"));
    lay->addWidget(cbnofile);
    lay->addLayout(formkit::okCancelRow(this, &btnYES, &btnNO));
    // Both buttons are autoDefault, so Enter in a box presses the one that is default.
    btnYES->setAutoDefault(true);   // Enter in the boxes confirms
    btnNO->setAutoDefault(true);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString f = ui::openFile(QStringLiteral("模板文件路径"), QStringLiteral("打印模板文件 (*.grf *.GRF)"));
        if (!f.isEmpty())
            edpath->setText(f);
    });
    connect(btnYES, &QPushButton::clicked, this, [this] { btnYESClick(); });
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAddPrintModule::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmAddPrintModule::FormShow()
{
    // A new template starts empty with the path box enabled. An edit hides the checkbox but leaves
    // it checked, so stored() never uploads a file for an edit.
    if (l_IFNEW) {
        setWindowTitle(QStringLiteral("管理打印模板 - 新增"));
        cbnofile->setVisible(true);
        cbnofile->setChecked(false);
        edName->clear();
        edDescription->clear();
        edpath->clear();
        edpath->setEnabled(true);
    } else {
        setWindowTitle(QStringLiteral("管理打印模板 - 编辑"));
        edName->setText(l_ModuleName);
        edDescription->setText(l_Description);
        cbnofile->setVisible(false);
        cbnofile->setChecked(true);
        edpath->clear();
        edpath->setEnabled(false);
    }
}

void TfrmAddPrintModule::btnYESClick()
{
    if (WaitingWriteRunning(this))
        return;
    formkit::guarded("TfrmAddPrintModule::btnYESClick", [&] {
        const QString name = edName->text().trimmed();
        const QString description = edDescription->text().trimmed();
        const QString path = edpath->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须输入【打印模板名称】！"));
            edName->setFocus();
            return;
        }
        // The path is checked only when a file is to be uploaded. It must name an existing file.
        if (!cbnofile->isChecked()) {
            if (path.isEmpty()) {
                ui::information(msg::caption(), QStringLiteral("必须输入【模板文件路径】！"));
                edpath->setFocus();
                return;
            }
            if (!QFileInfo(path).isFile()) {
                ui::information(msg::caption(), QStringLiteral("必须选择正确的【模板文件路径】！"));
                edpath->setFocus();
                return;
            }
        }
        // The kind must always be a whole number. The item id must be one only when editing.
        const std::optional<qint64> kind = ParseInteger(l_GongnengID, EmptyText::IsError);
        const std::optional<qint64> itemId = ParseInteger(l_ItemID, EmptyText::IsError);
        if (!kind || (!l_IFNEW && !itemId)) {
            ui::information(msg::caption(), QStringLiteral("保存失败，请稍后再试！"));
            return;
        }
        // The right, the name's uses over all kinds and, for a new template, its id and position in
        // one waiting call; a count that cannot be read saves nothing.
        struct Decided {
            QString refusal;
            std::optional<int> count;
            std::optional<QString> newId, index;
        };
        const bool isNew = l_IFNEW;
        // The name check counts templates of every kind. When editing, the template's own id is
        // excluded, and a new template passes 0.
        const QString usedSql = printsql::TemplateNameUsedSQL(name, l_IFNEW ? 0 : *itemId);
        const qint64 kindNo = *kind;
        RunWaitingCall<Decided>(
            this, QStringLiteral("正在保存…"),
            [usedSql, isNew, kindNo] {
                Decided d;
                d.refusal = PermissionRefusal(0);
                if (!d.refusal.isEmpty())
                    return d;
                d.count = CountForDecision(usedSql);
                // A new id and position are drawn only for a new template whose name is free and
                // could be counted.
                if (d.count && *d.count == 0 && isNew) {
                    d.newId = GetMaxPlusOne(QStringLiteral("cq_doc_template"), QStringLiteral("FItemID"), QString());
                    if (d.newId)
                        d.index = GetMinMinusOne(QStringLiteral("cq_doc_template"), QStringLiteral("FIndex"),
                                                 printsql::KindWhere(kindNo));
                }
                return d;
            },
            [this, name, description, path, kindNo, itemId](Decided &d, bool) {
                formkit::guarded("TfrmAddPrintModule::btnYESClick", [&] {
                    if (!d.refusal.isEmpty()) {
                        ui::information(msg::caption(), d.refusal);
                        return;
                    }
                    if (!d.count) {
                        msg::showReadFailure();
                        return;
                    }
                    if (*d.count > 0) {
                        ui::information(msg::caption(), QStringLiteral("【打印模板名称】已经使用，请重新输入！"));
                        edName->setFocus();
                        return;
                    }
                    QString sql, id;
                    if (l_IFNEW) {
                        const std::optional<qint64> newItem = ParseInteger(d.newId.value_or(QString()), EmptyText::IsError);
                        const std::optional<qint64> position = ParseInteger(d.index.value_or(QString()), EmptyText::IsError);
                        // A failed draw of the id or the position stops the save before anything
                        // is written.
                        if (!newItem || !position) {
                            ui::information(msg::caption(), FailureOr(QStringLiteral("保存失败，请稍后再试！")));
                            return;
                        }
                        id = QString::number(*newItem);
                        sql = printsql::TemplateInsertSQL(*newItem, name, kindNo, description, *position);
                    } else {
                        id = QString::number(*itemId);
                        sql = printsql::TemplateUpdateSQL(*itemId, name, description);
                    }
                    // stored runs only after the batch has been written, so any file upload
                    // follows the row it belongs to.
                    SendWaitingBatch(this, QStringLiteral("正在保存…"), sql, [this, id, name, path] { stored(id, name, path); },
                                     true);
                });
            });
    });
}

void TfrmAddPrintModule::stored(const QString &id, const QString &name, const QString &path)
{
    formkit::guarded("TfrmAddPrintModule::stored", [&] {
        // With no file, the written row is all there is and the dialog is accepted at once.
        if (cbnofile->isChecked()) {
            l_IFOK = true;
            accept();
            return;
        }
        // An oversized file is not sent. The row is already written, but the dialog stays open
        // with l_IFOK still false.
        if (IsFileLargerThanKB(path, 500)) {
            ui::information(msg::caption(), QStringLiteral("无法存储打印模板文件！\r原因：超过文件上传限制！文件大小须在500K以内！"));
            return;
        }
        uploadWaiting(this, path, id, name, [this](bool ok, const QString &hint) {
            if (!ok)
                ui::warning(msg::caption(), uploadFailureText(hint, QStringLiteral("暂时无法存储打印模板文件，请稍后再试！")));
            // The row is already written, so the dialog is accepted even when the file upload
            // failed. The caller then reloads the list.
            l_IFOK = true;
            accept();
        });
    });
}

} // namespace tavrin
