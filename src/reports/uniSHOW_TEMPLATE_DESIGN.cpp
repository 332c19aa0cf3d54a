#include "reports/uniSHOW_TEMPLATE_DESIGN.h"

#include "common/ListQuery.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/PlainGrid.h"
#include "common/UnsettledWrites.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/uniListBase.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDesignForm.h"
#include "reports/ShowTemplateSql.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tavrin {

TfrmSHOW_TEMPLATE_DESIGN *frmSHOW_TEMPLATE_DESIGN = nullptr;

namespace {

const QString kChooseTemplate = QStringLiteral("请先选择一个显示模板文件！");
const QString kLoadFailed = QStringLiteral("加载显示模板文件失败，请检查！");
const QString kUploadFailed = QStringLiteral("暂时无法上传显示模板文件，请稍后再试！");
const QString kTooLarge = QStringLiteral("超过文件上传限制！文件大小须在500K以内！");

// The engine's reason after the load-failure text.
QString loadFailure(const QString &reason)
{
    return reason.isEmpty() ? kLoadFailed : kLoadFailed + QLatin1Char('\r') + QStringLiteral("原因：") + reason;
}

} // namespace

TfrmSHOW_TEMPLATE_DESIGN::TfrmSHOW_TEMPLATE_DESIGN(QWidget *parent) : QWidget(parent)
{
    frmSHOW_TEMPLATE_DESIGN = this;
    setObjectName(QStringLiteral("frmSHOW_TEMPLATE_DESIGN"));
    setWindowTitle(QStringLiteral("界面显示设计"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 640);
    GR = new TGridppReport(this);
    GR->setObjectName(QStringLiteral("GR"));

    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ltitle = new QLabel(QStringLiteral("显示界面模板设计"), this);
    ltitle->setObjectName(QStringLiteral("ltitle"));
    QFont f = ltitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    ltitle->setFont(f);
    lnote = new QLabel(QStringLiteral("提示：如有需要，请务必在技术员指导下进行设计"), this);
    lnote->setObjectName(QStringLiteral("lnote"));
    lnote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(ltitle);
    top->addStretch(1);
    top->addWidget(lnote);
    lay->addLayout(top);

    auto *body = new QHBoxLayout;
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    m_list = PlainGrid::attach(grid,
                               {QString(), QStringLiteral("FItemID"), QStringLiteral("模板名称"), QStringLiteral("取数语句"),
                                QStringLiteral("模板类型"), QStringLiteral("备注说明"), QStringLiteral("创建时间"),
                                QStringLiteral("编辑↓"), QStringLiteral("加载↓")},
                               ColId);
    grid->setColumnHidden(ColSql, true);
    grid->setColumnWidth(ColName, 130);
    grid->setColumnWidth(ColStyle, 64);
    grid->setColumnWidth(ColDescription, 110);
    grid->setColumnWidth(ColCreated, 128);
    grid->setColumnWidth(ColEdit, 96);
    grid->setColumnWidth(ColLoad, 96);
    grid->verticalHeader()->setDefaultSectionSize(26);
    body->addWidget(grid, 1);

    auto *panel = new QGroupBox(QStringLiteral("模板文件字段"), this);
    panel->setObjectName(QStringLiteral("pnlFields"));
    auto *panelLay = new QVBoxLayout(panel);
    sbFIELDSLIST = new QPushButton(QStringLiteral("显示可用字段"), panel);
    sbFIELDSLIST->setObjectName(QStringLiteral("sbFIELDSLIST"));
    MFIELDS = new QPlainTextEdit(panel);
    MFIELDS->setObjectName(QStringLiteral("MFIELDS"));
    MFIELDS->setReadOnly(true);
    panelLay->addWidget(sbFIELDSLIST);
    panelLay->addWidget(MFIELDS, 1);
    // The panel widens with the button's caption, which names the chosen template.
    panel->setMinimumWidth(200);
    panel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    body->addWidget(panel);
    lay->addLayout(body, 1);

    connect(sbFIELDSLIST, &QPushButton::clicked, this, [this] { sbFIELDSLISTClick(); });
}

TfrmSHOW_TEMPLATE_DESIGN::~TfrmSHOW_TEMPLATE_DESIGN()
{
    if (frmSHOW_TEMPLATE_DESIGN == this)
        frmSHOW_TEMPLATE_DESIGN = nullptr;
}

void TfrmSHOW_TEMPLATE_DESIGN::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    } else if (m_listFailed) {
        LoadTemplates();   // a list that could not be read is read again as the window shows again
    }
}

void TfrmSHOW_TEMPLATE_DESIGN::FormShow()
{
    LoadTemplates();
    grid->setColumnHidden(ColId, true);
    grid->setColumnHidden(ColSql, true);
}

void TfrmSHOW_TEMPLATE_DESIGN::LoadTemplates()
{
    ReadWaiting(this, QStringLiteral("正在读取…"), showtemplatesql::ShowTemplateListSQL(), [this](DataSet *rows) {
        m_listFailed = !rows;
        if (!rows) {
            m_list->clear();
            ui::information(msg::caption(), FailureOr(msg::kReadFailed));
            return;
        }
        m_list->fill(*rows, {QStringLiteral("FItemID"), QStringLiteral("FName"), QStringLiteral("FSQL"),
                             QStringLiteral("FSTYLE"), QStringLiteral("FDescription"), QStringLiteral("FCreateTime")});
        for (int r = 0; r < m_list->recordCount(); ++r)
            for (int c : {ColStyle, ColCreated})
                if (QTableWidgetItem *it = grid->item(r, c))
                    it->setTextAlignment(Qt::AlignCenter);
        addRowButtons();
    });
}

void TfrmSHOW_TEMPLATE_DESIGN::addRowButtons()
{
    for (int r = 0; r < m_list->recordCount(); ++r) {
        for (int c : {ColEdit, ColLoad}) {
            auto *b = new QPushButton(c == ColEdit ? QStringLiteral("编辑界面模板") : QStringLiteral("加载界面模板"));
            b->setObjectName(c == ColEdit ? QStringLiteral("btnEditTemplate") : QStringLiteral("btnLoadTemplate"));
            b->setAutoDefault(false);
            // The row is the one the button sits in when pressed (a sort moves the rows).
            connect(b, &QPushButton::clicked, this, [this, b, c] {
                for (int row = 0; row < grid->rowCount(); ++row)
                    if (grid->cellWidget(row, c) == b) {
                        gridButtonClick(c, row);
                        return;
                    }
            });
            grid->setCellWidget(r, c, b);
        }
    }
}

QPushButton *TfrmSHOW_TEMPLATE_DESIGN::rowButton(int column, int row) const
{
    return qobject_cast<QPushButton *>(grid->cellWidget(row, column));
}

int TfrmSHOW_TEMPLATE_DESIGN::rowTemplate(int row, QString &name) const
{
    const std::optional<int> id = ParseInt32(m_list->text(row, ColId));
    name = m_list->text(row, ColName);
    if (!id || *id <= 0 || name.isEmpty()) {
        ui::information(msg::caption(), kChooseTemplate);
        return 0;
    }
    return *id;
}

void TfrmSHOW_TEMPLATE_DESIGN::gridButtonClick(int column, int row)
{
    if (WaitingWriteRunning(this) || row < 0 || row >= m_list->recordCount())
        return;
    // The row by its id: the rows may move (a sort) before the right's answer came.
    const QString id = m_list->text(row, ColId);
    const QString action = column == ColEdit ? QStringLiteral("编辑界面模板") : QStringLiteral("加载界面模板");
    WhenAdministratorWaiting(this, [this, column, id, action] {
        // A file whose storing stayed unknown goes again first, as it was, under its key.
        sendUnsentAgain(action, [this, column, id] {
            const int at = m_list->rowOfId(id);
            if (at < 0)
                return;
            grid->selectRow(at);
            if (column == ColEdit)
                editTemplate(at);
            else if (column == ColLoad)
                loadTemplate(at);
        });
    });
}

void TfrmSHOW_TEMPLATE_DESIGN::editTemplate(int row)
{
    QString name;
    const int id = rowTemplate(row, name);
    if (id == 0)
        return;
    const QString sql = m_list->text(row, ColSql);
    // The stored file and the rows of the template's query (the names it may read, and the
    // designer's preview) in one wait off the window thread.
    struct Fetched {
        std::optional<DataSet> file;
        DataSet rows;
    };
    RunWaitingCall<Fetched>(
        this, QStringLiteral("正在读取…"),
        [id, sql] {
            Fetched f;
            DataSet file;
            if (!DATASRV_OpenDataSet(ShowTemplateSQL(id), file))
                return f;
            f.file = std::move(file);
            if (!sql.trimmed().isEmpty() && !DATASRV_OpenDataSet(sql, f.rows))
                f.rows = DataSet();   // a query that cannot run: the designer opens without rows
            return f;
        },
        [this, id, name](Fetched &f, bool) {
            // A server that fell silent meanwhile opens nothing half-read.
            if (!f.file || SilentServerScope::active()) {
                ui::warning(msg::caption(), FailureOr(kLoadFailed));
                return;
            }
            design(id, name, std::move(*f.file), std::move(f.rows));
        });
}

void TfrmSHOW_TEMPLATE_DESIGN::design(int id, const QString &name, DataSet &&stored, DataSet &&rows)
{
    const QString fileId = QString::number(id);
    const QString file = showTemplatePath(fileId);
    {
        // This computer's copy is replaced by the stored file before anything is designed; a row
        // without a file leaves the copy as it was.
        const ReadAheadScope ahead({ShowTemplateSQL(id)}, QList<DataSet>{std::move(stored)});
        if (!DATASRV_DownloadShowTemplate(ShowTemplateSQL(id), fileId, true)) {
            ui::warning(msg::caption(), kLoadFailed);
            return;
        }
    }
    if (!QFileInfo::exists(file)) {
        ui::warning(msg::caption(), QStringLiteral("显示格式文件不存在，请检查！"));
        return;
    }
    // A file the engine cannot read opens the designer on the layout the program ships for this
    // template, so that saving it replaces the broken one; without a shipped layout nothing opens.
    QString startFrom, note;
    if (!GR->LoadFromFile(file)) {
        const QString reason = GR->LastError();
        const QString shipped = TfrmListBase::shippedShowTemplatePath(id);
        if (shipped.isEmpty() || !GR->LoadFromFile(shipped)) {
            ui::warning(msg::caption(), loadFailure(reason));
            return;
        }
        startFrom = shipped;
        note = QStringLiteral("显示模板【%1】无法加载（%2），现打开的是系统自带的模板；保存后即以它替换损坏的模板。")
                   .arg(name, reason);
    }
    auto *form = new TReportDesignForm(this);
    form->l_FileName = fileId + QStringLiteral(".grf");
    form->l_TEMPNAME = name;
    form->l_FilePath = QFileInfo(file).absolutePath() + QLatin1Char('/');
    form->l_Rows = std::move(rows);
    form->l_StartFrom = startFrom;
    form->l_Note = note;
    ui::execModal(form);
    delete form;
    // The file goes back to the data set whether or not it was saved.
    if (IsFileLargerThanKB(file, 500)) {
        ui::information(msg::caption(), QStringLiteral("编辑失败！无法存储显示模板文件！") + QLatin1Char('\r')
                                            + QStringLiteral("原因：") + kTooLarge);
        return;
    }
    store(file, id, name, {});
}

void TfrmSHOW_TEMPLATE_DESIGN::store(const QString &file, int id, const QString &name, std::function<void()> stored)
{
    // What went is kept here as it was, to go again under its key should its storing stay unknown.
    Unsent u{QString(), id, name, QStringLiteral("显示模板【%1】的保存").arg(name), QByteArray()};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::warning(msg::caption(), kUploadFailed);
        return;
    }
    u.bytes = f.readAll();
    sendUpload(file, std::move(u), std::move(stored));
}

void TfrmSHOW_TEMPLATE_DESIGN::sendUpload(const QString &file, Unsent u, std::function<void()> stored)
{
    const bool again = !u.key.isEmpty();
    if (!again)
        u.key = WritePress::nextWriteKey();
    const QString recordId = QString::number(u.id), name = u.name;
    UploadWaiting(
        this, QStringLiteral("正在保存…"), u.key, again,
        [file, recordId, name, again, key = u.key, what = u.what](QString &hint) {
            // In the data folder before it goes: a program ended while it is on its way learns at
            // the next login what became of it. One that cannot be kept there does not go.
            if (QString reason; !again && !KeepUnsettledWrite(key, what, &reason)) {
                hint = NotKeptText(QStringLiteral("保存"), reason);
                return false;
            }
            return DATASRV_UploadShowTemplate(file, recordId, name, hint);
        },
        [this, u, stored = std::move(stored)](UploadOutcome &o) {
            if (o.unknown) {
                // It may or may not be stored: kept, and sent again as it was under its key at the
                // next press, so that it is stored once.
                m_unsent = u;
                ui::warning(msg::caption(), unknownText(u.name));
                return;
            }
            ForgetKeptWrite(u.key);
            m_unsent.reset();
            if (!o.stored) {
                ui::warning(msg::caption(), o.hint.isEmpty() ? FailureOr(kUploadFailed) : o.hint);
                return;
            }
            if (stored)
                stored();
        });
}

QString TfrmSHOW_TEMPLATE_DESIGN::unknownText(const QString &name)
{
    return QStringLiteral("网络中断，无法确认显示模板【%1】是否已保存。\r\r网络恢复后再按“编辑界面模板”或“加载界面模板”时，"
                          "它将先按原样再次上传（不会重复保存）。")
        .arg(name);
}

void TfrmSHOW_TEMPLATE_DESIGN::sendUnsentAgain(const QString &action, std::function<void()> then)
{
    if (!m_unsent) {
        then();
        return;
    }
    // The kept bytes go from this computer's copy of the template, which they are again.
    const QString name = m_unsent->name;
    const QString file = showTemplatePath(QString::number(m_unsent->id));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(m_unsent->bytes) != m_unsent->bytes.size() || !f.commit()) {
        ui::warning(msg::caption(), unknownText(name));
        return;
    }
    sendUpload(file, *m_unsent, [name, action] {
        ui::information(msg::caption(), QStringLiteral("显示模板【%1】已保存。\r\r").arg(name)
                                            + KeyedWriteRoad::pressAgainText(action));
    });
}

void TfrmSHOW_TEMPLATE_DESIGN::closeEvent(QCloseEvent *e)
{
    // A file whose storing stayed unknown is asked after once more, off the window thread; the
    // window closes once the user is told (one still unknown stays in the data folder for the next
    // login).
    if (m_unsent
        && !KeyedWriteRoad::settleAtClose(
            this, m_unsent->key, m_unsent->what, QStringLiteral("保存"),
            [self = QPointer<TfrmSHOW_TEMPLATE_DESIGN>(this)] {
                if (self)
                    self->m_unsent.reset();
            },
            [self = QPointer<TfrmSHOW_TEMPLATE_DESIGN>(this)] {
                if (self)
                    self->close();
            })) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TfrmSHOW_TEMPLATE_DESIGN::loadTemplate(int row)
{
    const std::optional<int> id = ParseInt32(m_list->text(row, ColId).isEmpty() ? QStringLiteral("0")
                                                                                : m_list->text(row, ColId));
    const QString name = m_list->text(row, ColName);
    if (!id || *id <= 0) {
        ui::information(msg::caption(), kChooseTemplate);
        return;
    }
    ui::FileRequest req;
    req.mode = ui::FileMode::Open;
    req.caption = QStringLiteral("加载界面模板");
    req.filter = QStringLiteral("显示模板文件 (*.grf *.GRF)");
    req.directory = QFileInfo(showTemplatePath(QStringLiteral("0"))).absolutePath();
    const QString file = ui::seam().file(req);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    if (!ui::question(msg::caption(), QStringLiteral("注意：上传将覆盖原有显示模板文件。\r\r是否上传显示模板【") + name
                                          + QStringLiteral("】？")))
        return;
    if (IsFileLargerThanKB(file, 500)) {
        ui::information(msg::caption(), kTooLarge);
        return;
    }
    // Every computer would show its lists through this file: one the engine cannot read is refused
    // and the stored template stays.
    TGridppReport test;
    if (!test.LoadFromFile(file)) {
        ui::warning(msg::caption(), loadFailure(test.LastError()));
        return;
    }
    store(file, *id, name, [] { ui::information(msg::caption(), QStringLiteral("上传显示模板文件成功！")); });
}

void TfrmSHOW_TEMPLATE_DESIGN::sbFIELDSLISTClick()
{
    if (WaitingWriteRunning(this))
        return;
    WhenAdministratorWaiting(this, [this] {
        const int row = grid->currentRow() >= 0 ? grid->currentRow() : 0;
        const std::optional<int> id = ParseInt32(m_list->text(row, ColId));
        const QString name = m_list->text(row, ColName);
        const QString sql = m_list->text(row, ColSql);
        if (!id || *id <= 0 || name.isEmpty() || sql.isEmpty()) {
            ui::information(msg::caption(), kChooseTemplate);
            return;
        }
        ReadWaiting(this, QStringLiteral("正在读取…"), sql, [this, name](DataSet *rows) {
            if (!rows) {
                ui::information(msg::caption(), FailureOr(msg::kReadFailed));
                return;
            }
            MFIELDS->clear();
            sbFIELDSLIST->setText(QStringLiteral("显示可用字段【模板: ") + name + QStringLiteral("】"));
            QStringList names;
            for (const Field &f : rows->fields())
                names << f.name;
            MFIELDS->setPlainText(names.join(QLatin1Char('\n')));
            MFIELDS->verticalScrollBar()->setValue(0);
            MFIELDS->moveCursor(QTextCursor::Start);
            MFIELDS->setFocus();
        });
    });
}

} // namespace tavrin
