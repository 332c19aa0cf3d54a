#include "masterdata/uniModCustomer.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/Spell.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "crm/uniWX_User_Select.h"
#include "masterdata/ClassSql.h"
#include "masterdata/CustomerSql.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace tavrin {

using namespace masterdata;

namespace {

const QString kCustomer = QStringLiteral("客户");
const QString kSupplier = QStringLiteral("供应商");
const QString kArrearsHint = QStringLiteral("注意：设定后，将不再允许更改");

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The number of an arrears box: blank is 0; no value when it is not a number.
std::optional<double> arrears(const QLineEdit *box) { return ParseNumber(box->text().trimmed()); }

void setLocked(QLineEdit *box, bool locked)
{
    box->setReadOnly(locked);
    box->setEnabled(!locked);
}

} // namespace

TfrmModCustomer::TfrmModCustomer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModCustomer"));
    setWindowTitle(QStringLiteral("商户资料"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    // ---- 基本信息 ----
    auto *basic = new QWidget(pages);
    fname = edit("fname", basic);
    fbianma = edit("fbianma", basic);
    fphone = edit("fphone", basic);
    ffax = edit("ffax", basic);
    flinker = edit("flinker", basic);
    flinkerphone = edit("flinkerphone", basic);
    FYEWUYUAN = edit("FYEWUYUAN", basic);
    edFSMSNUMBER = edit("edFSMSNUMBER", basic);
    edFSMSNUMBER->setToolTip(QStringLiteral("号码之间以半角逗号分隔"));
    femail = edit("femail", basic);
    edQQ = edit("edQQ", basic);
    fpostcode = edit("fpostcode", basic);
    faddress = edit("faddress", basic);
    rbcustomer = new QRadioButton(kCustomer, basic);
    rbcustomer->setObjectName(QStringLiteral("rbcustomer"));
    rbsupplier = new QRadioButton(kSupplier, basic);
    rbsupplier->setObjectName(QStringLiteral("rbsupplier"));
    rbcustomer->setChecked(true);

    auto *grid = new QGridLayout;
    const struct {
        const char *label;
        QLineEdit *box;
    } left[] = {{"商户名称:", fname},       {"电        话:", fphone}, {"联  系  人:", flinker},
                {"业务人员:", FYEWUYUAN},    {"电子邮箱:", femail},     {"邮政编码:", fpostcode}},
      right[] = {{"商户编号:", fbianma},      {"传        真:", ffax},  {"联系电话:", flinkerphone},
                 {"短信号码:", edFSMSNUMBER}, {"联 系 QQ :", edQQ}};
    int r = 0;
    for (const auto &f : left) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), basic), r, 0);
        grid->addWidget(f.box, r, 1);
        ++r;
    }
    r = 0;
    for (const auto &f : right) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), basic), r, 2);
        grid->addWidget(f.box, r, 3);
        ++r;
    }
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(rbcustomer);
    typeRow->addWidget(rbsupplier);
    typeRow->addStretch(1);
    grid->addLayout(typeRow, 5, 3);
    grid->addWidget(new QLabel(QStringLiteral("商户地址:"), basic), 6, 0);
    grid->addWidget(faddress, 6, 1, 1, 3);

    auto *money = new QGroupBox(QStringLiteral("欠款数据"), basic);
    edCINIQIANKUAN = edit("edCINIQIANKUAN", money);
    edCQIANKUAN = edit("edCQIANKUAN", money);
    edSINIQIANKUAN = edit("edSINIQIANKUAN", money);
    edSQIANKUAN = edit("edSQIANKUAN", money);
    auto *moneyGrid = new QGridLayout(money);
    const struct {
        const char *label;
        QLineEdit *box;
        int row, col;
    } pairs[] = {{"初始应收款:", edCINIQIANKUAN, 0, 0}, {"当前应收款:", edCQIANKUAN, 0, 2},
                 {"初始应付款:", edSINIQIANKUAN, 1, 0}, {"当前应付款:", edSQIANKUAN, 1, 2}};
    for (const auto &p : pairs) {
        p.box->setText(QStringLiteral("0.00"));
        p.box->setToolTip(kArrearsHint);
        auto *label = new QLabel(QString::fromUtf8(p.label), money);
        label->setObjectName(QStringLiteral("l") + p.box->objectName());
        moneyGrid->addWidget(label, p.row, p.col);
        moneyGrid->addWidget(p.box, p.row, p.col + 1);
    }
    auto *basicLayout = new QVBoxLayout(basic);
    basicLayout->addLayout(grid);
    basicLayout->addWidget(money);
    basicLayout->addStretch(1);
    pages->addTab(basic, QStringLiteral("基本信息"));

    // ---- 注释 ----
    auto *notes = new QWidget(pages);
    fmemo = new QPlainTextEdit(notes);
    fmemo->setObjectName(QStringLiteral("fmemo"));
    auto *notesLayout = new QVBoxLayout(notes);
    notesLayout->addWidget(new QLabel(QStringLiteral("注释 (回车:Ctrl+Enter)"), notes));
    notesLayout->addWidget(fmemo, 1);
    pages->addTab(notes, QStringLiteral("  注    释  "));

    // ---- 微信通知 ----
    auto *wx = new QWidget(pages);
    auto *wxGrid = new QGridLayout(wx);
    for (int i = 0; i < 5; ++i) {
        edWX_OPENID[i] = new QLineEdit(wx);
        edWX_OPENID[i]->setObjectName(QStringLiteral("edWX_OPENID%1").arg(i + 1));
        sbWX[i] = new QPushButton(QStringLiteral("..."), wx);
        sbWX[i]->setObjectName(QStringLiteral("sbWX%1").arg(i + 1));
        sbWX[i]->setAutoDefault(false);
        sbWX[i]->setFixedWidth(32);
        wxGrid->addWidget(new QLabel(QStringLiteral("微信用户%1:").arg(i + 1), wx), i, 0);
        wxGrid->addWidget(edWX_OPENID[i], i, 1);
        wxGrid->addWidget(sbWX[i], i, 2);
        connect(sbWX[i], &QPushButton::clicked, this, [this, i] { WXUserClick(i); });
    }
    cbWX_AUTOMSG = new QCheckBox(QStringLiteral("微信自动通知（勾选后，才会给该商户发送微信通知）"), wx);
    cbWX_AUTOMSG->setObjectName(QStringLiteral("cbWX_AUTOMSG"));
    wxGrid->addWidget(cbWX_AUTOMSG, 5, 0, 1, 3);
    wxGrid->setRowStretch(6, 1);
    pages->addTab(wx, QStringLiteral("微信通知"));

    // ---- Buttons ----
    spCOPYandNEW = new QPushButton(QStringLiteral("复制并新增"), this);
    spCOPYandNEW->setObjectName(QStringLiteral("spCOPYandNEW"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton *b : {spCOPYandNEW, btnSave, btnExit})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(spCOPYandNEW);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    resize(640, 430);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(spCOPYandNEW, &QPushButton::clicked, this, [this] { spCOPYandNEWClick(); });
    connect(rbcustomer, &QRadioButton::toggled, this, [this] { showPairOfType(); });
    connect(edCQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edCQIANKUAN, edCINIQIANKUAN); });
    connect(edCINIQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edCINIQIANKUAN, edCQIANKUAN); });
    connect(edSQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edSQIANKUAN, edSINIQIANKUAN); });
    connect(edSINIQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edSINIQIANKUAN, edSQIANKUAN); });
    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QRadioButton *>(w) ||
            qobject_cast<QCheckBox *>(w))
            w->installEventFilter(this);
    showPairOfType();
}

void TfrmModCustomer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmModCustomer::FormShow()
{
    pages->setCurrentIndex(0);
    fname->setFocus();
    const bool admin = CheckPermission(0, PermRight);
    m_arrearsEditable = l_IFNEW || admin;
    for (QLineEdit *current : {edCQIANKUAN, edSQIANKUAN})
        setLocked(current, !m_arrearsEditable);
    for (QLineEdit *opening : {edCINIQIANKUAN, edSINIQIANKUAN})
        setLocked(opening, !l_IFNEW);
    if (l_IFNEW) {
        setWindowTitle(QStringLiteral("新增商户【分类:") + l_ClassName + QStringLiteral("】"));
        rbcustomer->setChecked(true);
        showPairOfType();
        return;
    }
    setWindowTitle(QStringLiteral("编辑商户【分类:") + l_ClassName + QStringLiteral("】"));
    load();
}

// The stored row into the boxes. A merchant that cannot be read leaves "保存" disabled: saving
// boxes that were never filled would blank the stored row.
void TfrmModCustomer::load()
{
    const auto id = ParseInteger(l_ItemID, EmptyText::IsError);
    DataSet ds;
    if (gSqlDialect != 1 || !id || !DATASRV_OpenDataSet(MerchantLoadSQL(*id), ds) || ds.isEmpty()) {
        btnSave->setEnabled(false);
        spCOPYandNEW->setEnabled(false);
        msg::showReadFailure();
        return;
    }
    ds.first();
    const auto text = [&ds](const char *column) { return ds.text(QString::fromLatin1(column)); };
    const struct {
        QLineEdit *box;
        const char *column;
    } boxes[] = {{fname, "FCSName"},           {fbianma, "FCSBianma"},        {fphone, "FCSPhone"},
                 {ffax, "FCSFax"},             {flinker, "FCSLinker"},        {flinkerphone, "FCSLinkerPhone"},
                 {FYEWUYUAN, "FCSYeWuYuan"},   {edFSMSNUMBER, "FCSSMSNUMBER"}, {femail, "FCSEmail"},
                 {edQQ, "FQQ"},                {fpostcode, "FPostCode"},      {faddress, "FCSAddress"},
                 {edCINIQIANKUAN, "FCINIQIANKUAN"}, {edCQIANKUAN, "FCQIANKUAN"}, {edSINIQIANKUAN, "FSINIQIANKUAN"},
                 {edSQIANKUAN, "FSQIANKUAN"},  {edWX_OPENID[0], "FWX_OPENID1"}, {edWX_OPENID[1], "FWX_OPENID2"},
                 {edWX_OPENID[2], "FWX_OPENID3"}, {edWX_OPENID[3], "FWX_OPENID4"}, {edWX_OPENID[4], "FWX_OPENID5"}};
    for (const auto &b : boxes)
        b.box->setText(text(b.column));
    fmemo->setPlainText(text("FCSMemo"));
    cbWX_AUTOMSG->setChecked(text("FWX_AUTOMSG").trimmed() == QLatin1String("1"));
    m_loadedCurrentC = edCQIANKUAN->text();
    m_loadedCurrentS = edSQIANKUAN->text();
    QString type = text("FCSType").trimmed();
    if (type.isEmpty())
        type = kCustomer;
    if (type == kCustomer)
        rbcustomer->setChecked(true);
    else if (type == kSupplier)
        rbsupplier->setChecked(true);
    showPairOfType();
}

void TfrmModCustomer::showPairOfType()
{
    const bool customer = rbcustomer->isChecked();
    for (QLineEdit *box : {edCINIQIANKUAN, edCQIANKUAN}) {
        box->setVisible(customer);
        if (auto *label = findChild<QLabel *>(QStringLiteral("l") + box->objectName()))
            label->setVisible(customer);
    }
    for (QLineEdit *box : {edSINIQIANKUAN, edSQIANKUAN}) {
        box->setVisible(!customer);
        if (auto *label = findChild<QLabel *>(QStringLiteral("l") + box->objectName()))
            label->setVisible(!customer);
    }
}

void TfrmModCustomer::mirror(QLineEdit *from, QLineEdit *to)
{
    if (!l_IFNEW || m_mirroring)
        return;
    m_mirroring = true;
    to->setText(from->text());
    m_mirroring = false;
}

void TfrmModCustomer::spCOPYandNEWClick()
{
    l_IFNEW = true;
    l_ItemID = QStringLiteral("0");
    setWindowTitle(QStringLiteral("新增商户【分类:") + l_ClassName + QStringLiteral("】"));
    ui::information(msg::caption(), QStringLiteral("现在已处在新增状态，请输入资料并保存！"));
    pages->setCurrentIndex(0);
    fname->setFocus();
}

void TfrmModCustomer::WXUserClick(int slot)
{
    if (slot < 0 || slot >= 5)
        return;
    try {
        TfrmWX_User_Select dlg(this);
        ui::execModal(&dlg);
        const QString id = dlg.l_UserID.trimmed();
        if (id.isEmpty() || id == QLatin1String("0"))
            return;
        const auto userId = ParseInteger(id, EmptyText::IsError);
        if (!userId)
            return;
        edWX_OPENID[slot]->setText(GetSQLValue(WxUserNameSQL(*userId)));
    } catch (...) {
        msg::showReadFailure();
    }
}

bool TfrmModCustomer::refuse(const QString &text, QWidget *focus, bool firstPage)
{
    ui::information(msg::caption(), text);
    if (firstPage)
        pages->setCurrentIndex(0);
    if (focus)
        focus->setFocus();
    return false;
}

void TfrmModCustomer::btnSaveClick()
{
    if (!btnSave->isEnabled())
        return;
    btnSave->setEnabled(false);
    try {
        save();
    } catch (...) {
        msg::showWriteFailure();
    }
    if (!l_IFOK)
        btnSave->setEnabled(true);
}

bool TfrmModCustomer::save()
{
    const QString name = fname->text().trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("请输入【商户名称】。"), fname);
    const bool customer = rbcustomer->isChecked();
    QLineEdit *current = customer ? edCQIANKUAN : edSQIANKUAN;
    QLineEdit *opening = customer ? edCINIQIANKUAN : edSINIQIANKUAN;
    const QString what = customer ? QStringLiteral("应收款") : QStringLiteral("应付款");
    const auto currentValue = arrears(current);
    if (!currentValue)
        return refuse(QStringLiteral("【当前%1】输入错误！").arg(what), current);
    const auto openingValue = arrears(opening);
    if (!openingValue)
        return refuse(QStringLiteral("【初始%1】输入错误！").arg(what), opening);
    if (l_IFNEW && *currentValue != *openingValue)
        return refuse(QStringLiteral("【当前%1】与【初始%1】必须相等！").arg(what), current, false);
    if (gSqlDialect != 1)
        return false;

    const auto itemId = ParseInteger(l_IFNEW ? QStringLiteral("0") : l_ItemID, EmptyText::IsError);
    if (!itemId)
        return false;
    const auto sameName = DecisionCount(MerchantNameCountSQL(*itemId, name));
    if (!sameName) {
        msg::showReadFailure();
        return false;
    }
    if (*sameName > 0)
        return refuse(QStringLiteral("商户名称【%1】已经使用，系统不允许有重复的商户名称存在，请重新输入！").arg(name), fname);
    const QString code = fbianma->text().trimmed();
    if (!code.isEmpty()) {
        const auto sameCode = DecisionCount(MerchantCodeCountSQL(*itemId, code));
        if (!sameCode) {
            msg::showReadFailure();
            return false;
        }
        if (*sameCode > 0)
            return refuse(QStringLiteral("商户编号【%1】已经使用，系统不允许有重复的商户编号存在，请重新输入！").arg(code),
                          fbianma);
    }

    const QString type = customer ? kCustomer : kSupplier;
    const auto trimmed = [](const QLineEdit *box) { return box->text().trimmed(); };
    MerchantFields fields{{QStringLiteral("FCSBianma"), code},
                          {QStringLiteral("FCSName"), name},
                          {QStringLiteral("FCSNAME_JIANPIN"), GetPinyinInitials(name)},
                          {QStringLiteral("FCSNAME_QUANPIN"), GetPYM(name, 1, 255)},
                          {QStringLiteral("FCSAddress"), trimmed(faddress)},
                          {QStringLiteral("FPostCode"), trimmed(fpostcode)},
                          {QStringLiteral("FCSPhone"), trimmed(fphone)},
                          {QStringLiteral("FCSFax"), trimmed(ffax)},
                          {QStringLiteral("FCSLinker"), trimmed(flinker)},
                          {QStringLiteral("FCSLinkerPhone"), trimmed(flinkerphone)},
                          {QStringLiteral("FCSEmail"), trimmed(femail)},
                          {QStringLiteral("FCSYeWuYuan"), trimmed(FYEWUYUAN)},
                          {QStringLiteral("FCSType"), type},
                          {QStringLiteral("FCSSMSNUMBER"), trimmed(edFSMSNUMBER)},
                          {QStringLiteral("FQQ"), trimmed(edQQ)}};
    for (int i = 0; i < 5; ++i)
        fields << qMakePair(QStringLiteral("FWX_OPENID%1").arg(i + 1), trimmed(edWX_OPENID[i]));
    fields << qMakePair(QStringLiteral("FWX_AUTOMSG"), cbWX_AUTOMSG->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    fields << qMakePair(QStringLiteral("FCSMemo"), fmemo->toPlainText());

    QString statement;
    qint64 savedId = *itemId;
    if (l_IFNEW) {
        const auto classId = ParseInteger(l_ClassID, EmptyText::IsError);
        qint64 index = 0;
        if (!classId || !NextId(QStringLiteral("picuslink"), QStringLiteral("FItemID"), QString(), savedId)
            || !NextId(QStringLiteral("picuslink"), QStringLiteral("FIndex"), ClassIndexWhere(*classId), index)) {
            msg::showReadFailure();
            return false;
        }
        statement = MerchantInsertSQL(savedId, *classId, MemberNumber(l_ClassNumber, QString::number(savedId)), fields,
                                      type, *SqlNumber(current->text()), *SqlNumber(opening->text()), index);
    } else {
        // The pair moves only by what was typed over the loaded current value.
        QString move;
        if (m_arrearsEditable) {
            const auto loaded = ParseNumber((customer ? m_loadedCurrentC : m_loadedCurrentS).trimmed());
            if (loaded && *loaded != *currentValue)
                move = FormatJine(*currentValue - *loaded).remove(QLatin1Char(','));
        }
        statement = MerchantUpdateSQL(savedId, fields, type, move);
    }
    const QString caption = windowTitle();
    QStringList batch{statement};
    const QString log = BuildOperationLogSQL(caption, caption + (l_IFNEW ? QStringLiteral("-新增") : QStringLiteral("-修改")), name);
    if (!log.isEmpty())
        batch << log;
    QString hint;
    if (!DATASRV_ExecBatch(batch.join(QStringLiteral("\r\n")), hint)) {
        msg::showWriteFailure(hint);
        return false;
    }
    l_ItemID = QString::number(savedId);
    l_IFOK = true;
    DATASRV_LoadCSCache();
    accept();
    return true;
}

bool TfrmModCustomer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == fmemo) {
                if (key->modifiers() & Qt::ControlModifier)
                    fmemo->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
