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

Tfrmbillprintselect *frmbillprintselect = nullptr;

std::function<void(const QUrl &)> Tfrmbillprintselect::openSupportPage = [](const QUrl &url) {
    platform::OpenLink(url.toString());
};

namespace {

enum GridColumn { ColNo = 0, ColId, ColKind, ColName, ColDescription };

QString supportUrl()
{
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

} // namespace

Tfrmbillprintselect::Tfrmbillprintselect(QWidget *parent) : QDialog(parent)
{
    frmbillprintselect = this;
    setObjectName(QStringLiteral("frmbillprintselect"));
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
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { btnyesClick(); });
    connect(sbclose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbedit, &QPushButton::clicked, this, [this] { sbeditClick(); });
}

Tfrmbillprintselect::~Tfrmbillprintselect()
{
    if (frmbillprintselect == this)
        frmbillprintselect = nullptr;
}

QString Tfrmbillprintselect::settingsFile() const
{
    return gSysParas.ExePath().isEmpty() ? SettingsFilePath() : gSysParas.ExePath() + QStringLiteral("setting.ini");
}

void Tfrmbillprintselect::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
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
        LoadTemplates(l_GongnengID);
        const QString ini = settingsFile();
        cbautoclose->setChecked(ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("AUTOCLOSE"), QStringLiteral("1")) == QLatin1String("1"));
        cbshowdialog->setChecked(ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("SHOWDIALOG"), QStringLiteral("1")) == QLatin1String("1"));
        if (l_GongnengID == billkind::Delivery) {
            grid->setFocus();
            const QString last = ReadIniString(ini, QStringLiteral("PRINT"), QStringLiteral("TEMPLATENAME")).trimmed();
            if (!last.isEmpty()) {
                for (int r = 0; r < grid->rowCount(); ++r) {
                    const QTableWidgetItem *it = grid->item(r, ColName);
                    if (it && it->text().trimmed() == last) {
                        grid->selectRow(r);
                        break;
                    }
                }
            }
        }
        grid->setColumnWidth(ColNo, 22);
    });
}

void Tfrmbillprintselect::LoadTemplates(int kind)
{
    const QString sql = printsql::TemplatesSQL(kind);
    DataSet ds;
    const bool ok = DATASRV_OpenDataSet(sql, ds);
    grid->clearContents();
    grid->setRowCount(1);
    if (!ok) {
        ui::information(msg::caption(), msg::kWriteFailed);
        return;
    }
    if (ds.recordCount() > 0)
        grid->setRowCount(ds.recordCount());
    int r = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++r) {
        const QStringList cells{QString::number(r + 1), ds.text(QStringLiteral("FItemID")), ds.text(QStringLiteral("FGongneng")),
                                ds.text(QStringLiteral("FName")), ds.text(QStringLiteral("FDescription"))};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells[c]);
            if (c == ColNo)
                it->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, c, it);
        }
    }
    grid->selectRow(0);
}

QString Tfrmbillprintselect::selectedId() const
{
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
    return {selectedName(), kind ? kind->text().trimmed().toInt() : 0};
}

DataSet Tfrmbillprintselect::kindRows(int kind) const
{
    // The rows this window prints when the template is of its kind; else, for a document kind, the
    // columns of its print rows without a row; else none (the designer then checks no names).
    QString query = kind == l_GongnengID ? dataQuery() : QString();
    if (query.trimmed().isEmpty())
        if (const BillKindInfo *k = FindBillKind(kind))
            query = k->printQuery(QStringLiteral("0"));
    DataSet rows;
    if (!query.trimmed().isEmpty() && !DATASRV_OpenDataSet(query, rows))
        rows = DataSet();
    return rows;
}

QString Tfrmbillprintselect::dataQuery() const
{
    const BillKindInfo *kind = FindBillKind(l_GongnengID);
    if (!kind)
        return l_DATASQL;
    // The document id enters the statement only as a whole number.
    const std::optional<qint64> id = ParseInteger(l_InterID, EmptyText::IsError);
    if (!id)
        return QString();
    return kind->printQuery(QString::number(*id));
}

void Tfrmbillprintselect::btnyesClick()
{
    formkit::guarded("Tfrmbillprintselect::btnyesClick", [&] {
        QString fileId, name;
        if (!selectedTemplate(fileId, name, QStringLiteral("请选择一个打印模板！")))
            return;
        // The cached file serves only the template it was fetched for (ids of deleted templates
        // are given out again).
        const QString file = printTemplatePath(fileId);
        if (!printcache::ensure(fileId, selectedEntry())) {
            ui::warning(msg::caption(), QStringLiteral("打印模板不存在，请重新下载此打印模板！"));
            return;
        }
        const QString query = dataQuery();

        auto *gr = new TGridppReport(this);
        connect(gr, &TGridppReport::PrintEnd, this, [this] { ReportPrintEnd(); });
        if (!gr->LoadFromFile(file)) {
            const QString reason = gr->LastError();
            delete gr;
            reportLoadFailure(name, reason);
            return;
        }
        // The printer by name; the template's paper settings stay as they were.
        const double paperWidth = gr->Printer().PaperWidth;
        const double paperHeight = gr->Printer().PaperHeight;
        if (!gSysParas.PRINTERNAME().trimmed().isEmpty())
            gr->Printer().PrinterName = gSysParas.PRINTERNAME().trimmed();
        gr->Printer().PaperWidth = paperWidth;
        gr->Printer().PaperHeight = paperHeight;
        gr->SetTitle(QStringLiteral("ZELMOR - 打印"));
        for (int i = 0; i < gPrintParamNames.size(); ++i)
            if (gr->ParameterIndex(gPrintParamNames[i]) > 0)
                gr->ParameterByName(gPrintParamNames[i]).SetAsString(gPrintParamValues.value(i));
        if (gr->HasDetailGrid() && !query.trimmed().isEmpty()) {
            DataSet rows;
            if (DATASRV_OpenDataSet(query, rows) && rows.recordCount() > 0)
                gr->SetDataSet(rows);
        }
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
        WriteIniString(ini, QStringLiteral("PRINT"), QStringLiteral("AUTOCLOSE"), cbautoclose->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        WriteIniString(ini, QStringLiteral("PRINT"), QStringLiteral("SHOWDIALOG"), cbshowdialog->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        if (cbautoclose->isChecked())
            close();
    });
}

void Tfrmbillprintselect::ReportPrintEnd()
{
    formkit::guarded("Tfrmbillprintselect::ReportPrintEnd", [&] {
        if (l_GongnengID != billkind::Delivery)
            return;
        const std::optional<qint64> id = ParseInteger(l_InterID, EmptyText::IsError);
        if (!id || *id == 0)
            return;
        QString flag;
        if (!DATASRV_GetValue(printsql::PrintedFlagSQL(*id), flag))
            return;
        if (flag.trimmed().isEmpty() || flag.trimmed() == QStringLiteral("未打印")) {
            QString hint;
            DATASRV_ExecSQL(printsql::MarkPrintedSQL(*id), hint);
        }
    });
}

void Tfrmbillprintselect::sbeditClick()
{
    formkit::guarded("Tfrmbillprintselect::sbeditClick", [&] {
        if (!RequirePermission(0))
            return;
        QString fileId, name;
        if (!selectedTemplate(fileId, name, QStringLiteral("请选择一个打印模板！")))
            return;
        printcache::fetch(fileId, selectedEntry(), true);
        const QString file = printTemplatePath(fileId);
        if (!QFileInfo::exists(file)) {
            ui::warning(msg::caption(), QStringLiteral("此打印模板不存在，请检查！"));
            return;
        }
        TGridppReport test;
        if (!test.LoadFromFile(file)) {
            reportLoadFailure(name, test.LastError());
            return;
        }
        auto *form = new TReportDesignForm(this);
        form->l_FileName = fileId + QStringLiteral(".grf");
        form->l_FilePath = QFileInfo(file).absolutePath() + QLatin1Char('/');
        form->l_Rows = kindRows(selectedEntry().kind);
        ui::execModal(form);
        delete form;
        // The file goes back to the data set whether or not it was saved.
        if (QFileInfo(file).size() > 500 * 1024) {
            ui::information(msg::caption(), QStringLiteral("无法存储打印模板文件！") + QLatin1Char('\r')
                                             + QStringLiteral("原因：超过文件上传限制！文件大小须在500K以内！"));
            return;
        }
        QString hint;
        if (!DATASRV_UploadPrintTemplate(file, fileId, name, hint))
            ui::warning(msg::caption(), hint.isEmpty() ? QStringLiteral("暂时无法存储打印模板文件，请稍后再试！") : hint);
    });
}

// ---- Template administration ----

bool Tfrmbillprintselect::selectedTemplate(QString &id, QString &name, const QString &refusal)
{
    const std::optional<int> n = ParseInt32(selectedId());
    name = selectedName();
    if (!n || *n < 1 || name.isEmpty()) {
        ui::warning(msg::caption(), refusal);
        return false;
    }
    id = QString::number(*n);
    return true;
}

void Tfrmbillprintselect::reloadKeepingSelection(const QString &name)
{
    if (l_GongnengID == 0)
        return;
    LoadTemplates(l_GongnengID);
    if (l_GongnengID == billkind::Delivery) {
        grid->setFocus();
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QTableWidgetItem *it = grid->item(r, ColName);
            if (it && it->text().trimmed() == name) {
                grid->selectRow(r);
                break;
            }
        }
        grid->setColumnWidth(ColNo, 22);
    }
}

void Tfrmbillprintselect::nnewClick()
{
    formkit::guarded("Tfrmbillprintselect::nnewClick", [&] {
        if (!RequirePermission(0))
            return;
        auto *dlg = new TfrmAddPrintModule(this);
        dlg->l_IFNEW = true;
        dlg->l_ItemID = QStringLiteral("0");
        dlg->l_GongnengID = QString::number(l_GongnengID);
        ui::execModal(dlg);
        const bool ok = dlg->l_IFOK;
        delete dlg;
        if (ok && l_GongnengID != 0)
            LoadTemplates(l_GongnengID);
    });
}

void Tfrmbillprintselect::neditClick()
{
    formkit::guarded("Tfrmbillprintselect::neditClick", [&] {
        if (!RequirePermission(0))
            return;
        const std::optional<int> n = ParseInt32(selectedId());
        if (!n) {
            ui::warning(msg::caption(), QStringLiteral("请选中一个打印模板，再使用编辑功能！"));
            return;
        }
        const QString id = QString::number(*n);
        const QString before = selectedName();
        auto *dlg = new TfrmAddPrintModule(this);
        dlg->l_IFNEW = false;
        dlg->l_ItemID = id;
        dlg->l_ModuleName = before;
        dlg->l_GongnengID = QString::number(l_GongnengID);
        dlg->l_Description = GetFieldValue(QStringLiteral("cq_doc_template"), QStringLiteral("FDescription"),
                                           printsql::TemplateWhere(*n));
        ui::execModal(dlg);
        const bool ok = dlg->l_IFOK;
        delete dlg;
        if (ok)
            reloadKeepingSelection(before);
    });
}

void Tfrmbillprintselect::ndeleteClick()
{
    formkit::guarded("Tfrmbillprintselect::ndeleteClick", [&] {
        if (!RequirePermission(0))
            return;
        const std::optional<int> n = ParseInt32(selectedId());
        if (!n) {
            ui::warning(msg::caption(), QStringLiteral("请选中一个打印模板，再使用删除功能！"));
            return;
        }
        if (!ui::question(msg::caption(), QStringLiteral("确实要删除打印模板【") + selectedName() + QStringLiteral("】吗？")))
            return;
        if (!msg::sendStatement(printsql::TemplateDeleteSQL(*n)))
            return;
        // The id goes to the next new template: this computer's copy must not print for it.
        printcache::forget(QString::number(*n));
        if (l_GongnengID != 0)
            LoadTemplates(l_GongnengID);
    });
}

void Tfrmbillprintselect::nuploadClick()
{
    formkit::guarded("Tfrmbillprintselect::nuploadClick", [&] {
        if (!RequirePermission(0))
            return;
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
        if (file.isEmpty() || !QFileInfo::exists(file))
            return;
        if (!ui::question(msg::caption(), QStringLiteral("注意：上传将覆盖原有打印模板文件。\r\r是否上传打印模板【") + name
                                           + QStringLiteral("】？")))
            return;
        if (IsFileLargerThanKB(file, 500)) {
            ui::information(msg::caption(), QStringLiteral("超过文件上传限制！文件大小须在500K以内！"));
            return;
        }
        QString hint;
        if (DATASRV_UploadPrintTemplate(file, id, name, hint))
            ui::information(msg::caption(), QStringLiteral("上传打印模板文件成功！"));
        else
            ui::warning(msg::caption(), hint.isEmpty() ? QStringLiteral("暂时无法上传打印模板文件，请稍后再试！") : hint);
    });
}

void Tfrmbillprintselect::ndownloadClick()
{
    formkit::guarded("Tfrmbillprintselect::ndownloadClick", [&] {
        if (!RequirePermission(0))
            return;
        QString id, name;
        if (!selectedTemplate(id, name, QStringLiteral("请选择一个打印模板！")))
            return;
        if (QFileInfo::exists(printTemplatePath(id))
            && !ui::question(msg::caption(), QStringLiteral("打印模板已存在，下载将覆盖原打印模板，继续吗？")))
            return;
        if (printcache::fetch(id, selectedEntry(), true))
            ui::information(msg::caption(), QStringLiteral("成功下载打印模板。"));
        else
            ui::error(msg::caption(), QStringLiteral("打印模板下载失败！请稍后再尝试！"));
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
    cbnofile = new QCheckBox(QStringLiteral("不上传模板文件(无须录入”模板文件路径“)"), this);
    cbnofile->setObjectName(QStringLiteral("cbnofile"));
    lay->addWidget(cbnofile);
    lay->addLayout(formkit::okCancelRow(this, &btnYES, &btnNO));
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
    formkit::guarded("TfrmAddPrintModule::btnYESClick", [&] {
        if (!RequirePermission(0))
            return;
        const QString name = edName->text().trimmed();
        const QString description = edDescription->text().trimmed();
        const QString path = edpath->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须输入【打印模板名称】！"));
            edName->setFocus();
            return;
        }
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
        const std::optional<qint64> kind = ParseInteger(l_GongnengID, EmptyText::IsError);
        const std::optional<qint64> itemId = ParseInteger(l_ItemID, EmptyText::IsError);
        if (!kind || (!l_IFNEW && !itemId)) {
            ui::information(msg::caption(), QStringLiteral("保存失败，请稍后再试！"));
            return;
        }
        // The name is unique over all kinds; a count that cannot be read saves nothing.
        const std::optional<int> count = CountForDecision(printsql::TemplateNameUsedSQL(name, l_IFNEW ? 0 : *itemId));
        if (!count) {
            msg::showReadFailure();
            return;
        }
        if (*count > 0) {
            ui::information(msg::caption(), QStringLiteral("【打印模板名称】已经使用，请重新输入！"));
            edName->setFocus();
            return;
        }
        QString sql, id;
        if (l_IFNEW) {
            const std::optional<QString> newId = GetMaxPlusOne(QStringLiteral("cq_doc_template"), QStringLiteral("FItemID"), QString());
            const std::optional<QString> index =
                GetMinMinusOne(QStringLiteral("cq_doc_template"), QStringLiteral("FIndex"), printsql::KindWhere(*kind));
            const std::optional<qint64> newItem = ParseInteger(newId.value_or(QString()), EmptyText::IsError);
            const std::optional<qint64> position = ParseInteger(index.value_or(QString()), EmptyText::IsError);
            if (!newId || !index || !newItem || !position) {
                ui::information(msg::caption(), QStringLiteral("保存失败，请稍后再试！"));
                return;
            }
            const qint64 item = newItem.value_or(0);
            id = QString::number(item);
            sql = printsql::TemplateInsertSQL(item, name, *kind, description, position.value_or(0));
        } else {
            id = QString::number(*itemId);
            sql = printsql::TemplateUpdateSQL(*itemId, name, description);
        }
        if (!msg::sendStatement(sql))
            return;
        if (cbnofile->isChecked()) {
            l_IFOK = true;
            accept();
            return;
        }
        if (IsFileLargerThanKB(path, 500)) {
            ui::information(msg::caption(), QStringLiteral("无法存储打印模板文件！\r原因：超过文件上传限制！文件大小须在500K以内！"));
            return;
        }
        QString hint;
        if (!DATASRV_UploadPrintTemplate(path, id, name, hint))
            ui::warning(msg::caption(), hint.isEmpty() ? QStringLiteral("暂时无法存储打印模板文件，请稍后再试！") : hint);
        l_IFOK = true;
        accept();
    });
}

} // namespace tavrin
