/*
 * Builds the three-page merchant dialog (basic data with the arrears group, notes, WeChat slots)
 * and declares every field once to the binder that the edit-dialog base uses to check, load and
 * save the record. The radio buttons decide which arrears pair is visible and checked. While the
 * record is new, the two boxes of a pair mirror each other. prepareMode locks the boxes by mode
 * and by the administrator right it stores in m_admin, which the binder's conditions read later
 * through pairCounts. At insert the overrides add the class-member columns, and they add the log
 * line that goes with each save.
 */
#include "masterdata/uniModCustomer.h"
#include "common/Decimal.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/ui/FormKit.h"
#include "common/SqlText.h"
#include "common/Spell.h"
#include "common/ui/uniWX_User_Select.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "masterdata/ClassSql.h"
#include "platform/Guarded.h"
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

using namespace masterdatasql;

namespace {

// The two FCSType values. The radio buttons carry the same texts, so a stored type selects a
// button only when, once trimmed, it equals one of them.
const QString kCustomer = QStringLiteral("客户");
const QString kSupplier = QStringLiteral("供应商");
// Set as the tooltip of all four arrears boxes.
const QString kArrearsHint = QStringLiteral("注意：设定后，将不再允许更改");

} // namespace

// The record lives in picuslink under FItemID. setKeyField lets the base read and write the key
// through l_ItemID, which stays "0" for a new merchant.
TfrmModCustomer::TfrmModCustomer(QWidget *parent) : TfrmMasterEditDialog(QStringLiteral("picuslink"), QStringLiteral("FItemID"), parent)
{
    setObjectName(QStringLiteral("frmModCustomer"));
    setKeyField(&l_ItemID);
    setWindowTitle(QStringLiteral("商户资料"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    // ---- 基本信息 ----
    auto *basic = new QWidget(pages);
    fname = formkit::lineEdit(basic, "fname");
    fbianma = formkit::lineEdit(basic, "fbianma");
    fphone = formkit::lineEdit(basic, "fphone");
    ffax = formkit::lineEdit(basic, "ffax");
    flinker = formkit::lineEdit(basic, "flinker");
    flinkerphone = formkit::lineEdit(basic, "flinkerphone");
    FYEWUYUAN = formkit::lineEdit(basic, "FYEWUYUAN");
    edFSMSNUMBER = formkit::lineEdit(basic, "edFSMSNUMBER");
    edFSMSNUMBER->setToolTip(QStringLiteral("号码之间以半角逗号分隔"));
    femail = formkit::lineEdit(basic, "femail");
    edQQ = formkit::lineEdit(basic, "edQQ");
    fpostcode = formkit::lineEdit(basic, "fpostcode");
    faddress = formkit::lineEdit(basic, "faddress");
    rbcustomer = new QRadioButton(kCustomer, basic);
    rbcustomer->setObjectName(QStringLiteral("rbcustomer"));
    rbsupplier = new QRadioButton(kSupplier, basic);
    rbsupplier->setObjectName(QStringLiteral("rbsupplier"));
    // Customer is the default, so a fresh dialog shows the receivable pair.
    rbcustomer->setChecked(true);

    auto *grid = new QGridLayout;
    const struct {
        const char *label;
        QLineEdit *box;
    } left[] = {{"商户名称:", fname},       {"电        话:", fphone}, {"联  系  人:", flinker},
                {"业务人员:", FYEWUYUAN},    {"电子邮箱:", femail},     {"邮政编码:", fpostcode}},
      right[] = {{"商户编号:", fbianma},      {"传        真:", ffax},  {"联系电话:", flinkerphone},
                 {"短信号码:", edFSMSNUMBER}, {"联 系 QQ :", edQQ}};
    // The left column fills rows 0 to 5 and the right column rows 0 to 4. That leaves row 5,
    // column 3 free for the type radios placed below.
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
    // The address spans columns 1 to 3 on row 6, under both columns.
    grid->addWidget(faddress, 6, 1, 1, 3);

    auto *money = new QGroupBox(QStringLiteral("欠款数据"), basic);
    edCINIQIANKUAN = formkit::lineEdit(money, "edCINIQIANKUAN");
    edCQIANKUAN = formkit::lineEdit(money, "edCQIANKUAN");
    edSINIQIANKUAN = formkit::lineEdit(money, "edSINIQIANKUAN");
    edSQIANKUAN = formkit::lineEdit(money, "edSQIANKUAN");
    auto *moneyGrid = new QGridLayout(money);
    const struct {
        const char *label;
        QLineEdit *box;
        int row, col;
    } pairs[] = {{"初始应收款:", edCINIQIANKUAN, 0, 0}, {"当前应收款:", edCQIANKUAN, 0, 2},
                 {"初始应付款:", edSINIQIANKUAN, 1, 0}, {"当前应付款:", edSQIANKUAN, 1, 2}};
    // Each arrears box starts at "0.00". These texts are set before the mirror connections are
    // made, so they trigger no mirroring.
    for (const auto &p : pairs) {
        p.box->setText(QStringLiteral("0.00"));
        p.box->setToolTip(kArrearsHint);
        auto *label = new QLabel(QString::fromUtf8(p.label), money);
        // For example, the label of edCQIANKUAN is named "ledCQIANKUAN". This is the name
        // showPairOfType looks up to hide it with its box.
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
    // There are five slots, matching FWX_OPENID1..5. The lambda captures i by value, so each "..."
    // button passes its own slot.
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
    // The stretch on row 6 keeps the slots and the check box at the top of the page.
    wxGrid->setRowStretch(6, 1);
    pages->addTab(wx, QStringLiteral("微信通知"));

    // ---- Buttons ----
    QHBoxLayout *buttons = buttonRow(&btnSave, &btnExit, QStringLiteral("保存"), "btnSave", QStringLiteral("退出"), "btnExit");
    spCOPYandNEW = formkit::pushButton(this, "spCOPYandNEW", QStringLiteral("复制并新增"));
    // Inserted at position 0, so copy-and-new sits before the save and exit buttons.
    buttons->insertWidget(0, spCOPYandNEW);
    setSaveButtons({btnSave, spCOPYandNEW});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    resize(640, 430);

    connect(spCOPYandNEW, &QPushButton::clicked, this, [this] { copyAsNew(); });
    // Checking the supplier radio unchecks the customer radio, so this one toggled signal covers
    // both directions.
    connect(rbcustomer, &QRadioButton::toggled, this, [this] { showPairOfType(); });
    // Each pair mirrors both ways. Setting the other box emits its textChanged, which calls mirror
    // back; m_mirroring stops that echo.
    connect(edCQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edCQIANKUAN, edCINIQIANKUAN); });
    connect(edCINIQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edCINIQIANKUAN, edCQIANKUAN); });
    connect(edSQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edSQIANKUAN, edSINIQIANKUAN); });
    connect(edSINIQIANKUAN, &QLineEdit::textChanged, this, [this] { mirror(edSINIQIANKUAN, edSQIANKUAN); });
    // Applies the default type: the payable boxes start hidden.
    showPairOfType();
    // No button presses itself on Enter: Enter moves between the boxes or runs the search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    setMemo(fmemo, true);
    // Runs after every widget exists, because the binder keeps the box pointers.
    declareFields();
}

// The fields in the order of the checks: the name, the arrears of the chosen type, then the
// uniqueness of the name and of a code that is not blank.
void TfrmModCustomer::declareFields()
{
    // A blank or duplicate name stops the save, and these are the first checks run.
    m_binder.text(QStringLiteral("FCSName"), fname)
        .required(QStringLiteral("请输入【商户名称】。"))
        .unique(QStringLiteral("商户名称【%1】已经使用，系统不允许有重复的商户名称存在，请重新输入！"));
    // SkipBlank: an empty code is never tested for uniqueness, so many merchants may have none.
    m_binder.text(QStringLiteral("FCSBianma"), fbianma)
        .unique(QStringLiteral("商户编号【%1】已经使用，系统不允许有重复的商户编号存在，请重新输入！"), Unique::SkipBlank);
    const struct {
        bool customer;
        QLineEdit *current, *opening;
        const char *currentColumn, *openingColumn, *what;
    } pairs[] = {{true, edCQIANKUAN, edCINIQIANKUAN, "FCQIANKUAN", "FCINIQIANKUAN", "应收款"},
                 {false, edSQIANKUAN, edSINIQIANKUAN, "FSQIANKUAN", "FSINIQIANKUAN", "应付款"}};
    for (const auto &p : pairs) {
        // Copied into locals so the lambdas below capture values. The pairs array is gone once
        // this function returns, but the lambdas are kept and called later.
        const bool customer = p.customer;
        const QString what = QString::fromUtf8(p.what);
        QLineEdit *current = p.current, *opening = p.opening;
        // An edit moves both columns by what was typed over the loaded current value.
        m_binder.delta(QLatin1String(p.currentColumn), current, QStringLiteral("【当前%1】输入错误！").arg(what), JinePattern())
            .alsoMoves(QLatin1String(p.openingColumn))
            .when([this, customer] { return pairCounts(customer); });
        // The opening value is written only on insert. On an edit it changes only through
        // alsoMoves on the current value's delta.
        m_binder.number(QLatin1String(p.openingColumn), opening, QStringLiteral("【初始%1】输入错误！").arg(what))
            .insertOnly()
            .when([this, customer] { return pairCounts(customer); });
        // This rule only bites for a new record: both texts must parse and be equal. For example,
        // current "50" and opening "abc" give the must-equal message, because the second parse
        // fails.
        m_binder.rule(current, [this, current, opening, what] {
            if (!isNewRecord())
                return QString();
            const auto a = Decimal::parse(current->text()), b = Decimal::parse(opening->text());
            return a && b && *a == *b ? QString() : QStringLiteral("【当前%1】与【初始%1】必须相等！").arg(what);
        }).when([this, customer] { return rbcustomer->isChecked() == customer; });
    }
    const struct {
        const char *column;
        QLineEdit *box;
    } texts[] = {{"FCSAddress", faddress}, {"FPostCode", fpostcode},     {"FCSPhone", fphone},
                 {"FCSFax", ffax},         {"FCSLinker", flinker},       {"FCSLinkerPhone", flinkerphone},
                 {"FCSEmail", femail},     {"FCSYeWuYuan", FYEWUYUAN},   {"FCSSMSNUMBER", edFSMSNUMBER},
                 {"FQQ", edQQ}};
    for (const auto &t : texts)
        m_binder.text(QLatin1String(t.column), t.box);
    // Reading a stored type: blank counts as customer, and an unknown value leaves the radios as
    // they were. Writing gives the checked button's text.
    m_binder.custom(QStringLiteral("FCSType"), rbcustomer,
                    [this] { return rbcustomer->isChecked() ? kCustomer : kSupplier; },
                    [this](const QString &stored) {
                        const QString type = stored.trimmed().isEmpty() ? kCustomer : stored.trimmed();
                        if (type == kCustomer)
                            rbcustomer->setChecked(true);
                        else if (type == kSupplier)
                            rbsupplier->setChecked(true);
                    });
    // Binds boxes 0..4 to FWX_OPENID1..FWX_OPENID5.
    for (int i = 0; i < 5; ++i)
        m_binder.text(QStringLiteral("FWX_OPENID%1").arg(i + 1), edWX_OPENID[i]);
    m_binder.flag(QStringLiteral("FWX_AUTOMSG"), cbWX_AUTOMSG);
    // The memo travels in the save's batch.
    m_binder.text(QStringLiteral("FCSMemo"), fmemo);
    // Both pinyin columns are recomputed from the trimmed name on each save, so they follow a
    // rename.
    m_binder.derived(QStringLiteral("FCSNAME_JIANPIN"), [this] { return GetPinyinInitials(fname->text().trimmed()); });
    m_binder.derived(QStringLiteral("FCSNAME_QUANPIN"), [this] { return GetPYM(fname->text().trimmed(), 1, 255); });
}

// For example, an edit by a non-administrator with supplier chosen gives false for both pairs. The
// receivable pair is not of that type, and the payable pair may not change, so neither pair is
// checked nor written.
bool TfrmModCustomer::pairCounts(bool customer) const
{
    return rbcustomer->isChecked() == customer && (isNewRecord() || m_admin);
}

void TfrmModCustomer::prepareMode(bool isNew)
{
    pages->setCurrentIndex(0);
    fname->setFocus();
    // Must be set before the locks below and before the binder's when-conditions run, since
    // pairCounts reads it.
    m_admin = CheckPermission(0, PermRight);   // read ahead with the opening (openingReads)
    for (QLineEdit *current : {edCQIANKUAN, edSQIANKUAN})
        lockBox(current, !(isNew || m_admin));
    for (QLineEdit *opening : {edCINIQIANKUAN, edSINIQIANKUAN})
        lockBox(opening, !isNew);
    if (isNew) {
        enteredNewMode();
        rbcustomer->setChecked(true);
    } else {
        setWindowTitle(QStringLiteral("编辑商户【分类:") + l_ClassName + QStringLiteral("】"));
    }
    // Refreshes visibility for the type just set, since a prepareMode with an unchanged radio
    // emits no toggled.
    showPairOfType();
}

// The right to change the current arrears, read off the window thread with the row.
QStringList TfrmModCustomer::openingReads(bool) const { return {adminRightRead()}; }

void TfrmModCustomer::enteredNewMode()
{
    setWindowTitle(QStringLiteral("新增商户【分类:") + l_ClassName + QStringLiteral("】"));
}

// The loaded FCSType may have switched the radios, so the visible pair is recomputed after the row
// is in the boxes.
void TfrmModCustomer::rowRead(const DataSet &) { showPairOfType(); }

bool TfrmModCustomer::insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras)
{
    // Hands classMemberExtras picuslink's column names for the parent class, member number, hidden
    // flag and order index of a new member.
    return classMemberExtras(newKey, QStringLiteral("FParentID"), QStringLiteral("FCSNumber"), QStringLiteral("fhide"), QStringLiteral("findex"), extras);
}

QStringList TfrmModCustomer::companionStatements(bool isNew, const QString &)
{
    // The log line uses the trimmed name, as the name check does.
    return saveLogLine(isNew, fname->text().trimmed());
}

std::optional<MasterCache> TfrmModCustomer::reloadedCache() const { return MasterCache::CS; }

QWidget *TfrmModCustomer::firstField() const { return fname; }

// Labels are found by the "l" + box-name names given in the constructor. A box without such a
// label is hidden alone.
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
    // Only a new record mirrors. On an edit, typing a current value leaves the opening box alone;
    // the delta moves the opening column instead.
    if (!isNewRecord() || m_mirroring)
        return;
    m_mirroring = true;
    to->setText(from->text());
    m_mirroring = false;
}

void TfrmModCustomer::WXUserClick(int slot)
{
    // Slots outside 0..4 have no box and are ignored.
    if (slot < 0 || slot >= 5)
        return;
    if (!guarded("TfrmModCustomer::WXUserClick", [&] {
        TfrmWX_User_Select dlg(this);
        ui::execModal(&dlg);
        const QString id = dlg.l_UserID.trimmed();
        // An empty or "0" id means nothing was picked, and the box is left unchanged.
        if (id.isEmpty() || id == QLatin1String("0"))
            return;
        // A user id that is not an integer is ignored as well.
        if (!ParseInteger(id, EmptyText::IsError))
            return;
        edWX_OPENID[slot]->setText(dlg.l_UserName);   // the name the picker listed: nothing is read again
    }))
        msg::showReadFailure();
}

} // namespace tavrin
