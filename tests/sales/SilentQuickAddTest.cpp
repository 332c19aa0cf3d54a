// The document's quick adds off the window thread: a merchant typed into the note's 客户名称 that
// no merchant has (是否添加 → Yes), and a product typed by hand into the grid and resolved at 保存.
// Against a data server that falls silent the window keeps its pulse and says so in one box of its
// own; a lost answer never leaves a second merchant or product; once the server answers again the
// next step stores the add once.
#include "SilentServerFixture.h"

#include "common/Messages.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/bill/CustomerBox.h"
#include "platform/TimerSeam.h"
#include "support/TestProxy.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tavrin;
using namespace tavrin::test;

namespace silentquickaddtest {

const QString kQuestion = QStringLiteral("此客户资料不存在，是否马上添加到资料库中？");

// The merchant box left with Return, as a user confirms a typed name.
void typeMerchant(TfrmSaleBill *note, const QString &name)
{
    note->edcs->setFocus();
    note->edcs->setText(name);
    QTest::keyClick(note->edcs, Qt::Key_Return);
}

QString merchantsNamed(const QString &name)
{
    return value(QStringLiteral("select count(*) from picuslink where FCSName='%1'").arg(name));
}

// The owner, a clerk who may add merchants and one who may not: the add (or, without the right,
// the look-up that reads it) meets the silent server; the window answers throughout, and one box
// of its own says what became of it. Once the server answers, the next Return adds the merchant
// once (the kept add sent again under its key), or refuses as before.
TEST_F(SilentServerTest, TheMerchantQuickAddKeepsTheWindowAnsweringAndStoresOnceWhenTheServerWakes)
{
    struct Who {
        const char *name;
        bool admin, mayAdd;
    };
    const Who people[] = {{"owner", true, true}, {"clerk with the right to add", false, true},
                          {"clerk without it", false, false}};
    const QString name = QStringLiteral("新客户甲");
    for (const Who &who : people) {
        SCOPED_TRACE(who.name);
        exec(QStringList{"delete from picuslink where FCSName='" + name + "'", "delete from cq_UserPermission"});
        if (!who.admin && who.mayAdd)
            exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(%1,100311)").arg(gUserID));
        TfrmSaleBill *note = open();
        ASSERT_TRUE(note);
        gIfAdmin = who.admin ? QStringLiteral("1") : QStringLiteral("0");
        ui.clear();
        if (who.mayAdd) {
            // The look-up answers; the server falls silent while the question is open.
            ui.onMessage = [this](const ui::Message &m) {
                if (m.text == kQuestion)
                    silent();
            };
            ui.answer(ui::Yes);
        } else {
            silent();
        }
        note->edcsaddress->clear();
        typeMerchant(note, name);
        ASSERT_TRUE(WaitingWriteRunning(note)) << ui.texts().join(" / ").toStdString();
        Pulse pulse(note);
        // Keys typed meanwhile reach the box they were typed into once the answer was handled.
        QPointer<QWidget> typedInto = QApplication::focusWidget();
        ASSERT_TRUE(typedInto);
        QTest::keyClicks(typedInto, QStringLiteral("x9"));
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_EQ(typedInto.data(), note->edcsaddress);
        EXPECT_EQ(note->edcsaddress->text(), QStringLiteral("x9"));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        ui.onMessage = nullptr;
        QStringList told = ui.texts();
        told.removeAll(kQuestion);
        ASSERT_EQ(told.size(), 1) << ui.texts().join(" / ").toStdString();
        if (who.mayAdd)
            EXPECT_TRUE(told.first().startsWith(QStringLiteral("网络中断，无法确认客户资料“新客户甲”是否已添加"))) << told.first().toStdString();
        else
            EXPECT_EQ(SilentServerBoxes(told), 1) << told.first().toStdString();
        EXPECT_TRUE(ui.last().caption.contains(note->windowTitle())) << ui.last().caption.toStdString();
        EXPECT_EQ(note->edcs->text(), name);
        EXPECT_EQ(CustomerIdOf(note->edcs), "0");

        speaking();
        note->edcsaddress->clear();
        EXPECT_EQ(merchantsNamed(name), "0");
        ui.clear();
        typeMerchant(note, name);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        if (who.mayAdd) {
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
            EXPECT_EQ(merchantsNamed(name), "1");
            EXPECT_EQ(CustomerIdOf(note->edcs), value("select FItemID from picuslink where FCSName='" + name + "'"));
        } else {
            EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("此客户资料不存在，请先在资料库中添加！")});
            EXPECT_EQ(merchantsNamed(name), "0");
        }
        gIfAdmin = QStringLiteral("1");
    }
}

// The add's reply cut after the server ran it: asked after by its key, the merchant is chosen and
// stored once. With the line down as well, the user is told the outcome is unknown; the next Return,
// the line back, sends the same add under its key: chosen, still one merchant. Closed instead, the
// window asks after the add first and says what became of it.
TEST_F(LineTest, AMerchantQuickAddWhoseAnswerIsLostIsStoredOnce)
{
    enum class Then { Nothing, Return, Close };
    const struct {
        const char *name;
        bool down;
        Then then;
        const char *merchant;
    } cases[] = {{"cut", false, Then::Nothing, "新客户乙"},
                 {"cut, the line down; Return again", true, Then::Return, "新客户丙"},
                 {"cut, the line down; the window closed", true, Then::Close, "新客户丁"}};
    const std::string add = "insert into picuslink(";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.merchant);
        QPointer<TfrmSaleBill> note = open();
        ASSERT_TRUE(note);
        note->edcsaddress->setText(QStringLiteral("新村5号"));
        ui.clear();
        ui.answer(ui::Yes);
        m_proxy->arm(TestProxy::Fault::CutBeforeReply, add, c.down);
        typeMerchant(note, name);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
        EXPECT_TRUE(m_proxy->faulted()) << "the fault did not meet the add";
        EXPECT_EQ(direct("select count(*) from picuslink where FCSName='" + name + "'"), "1");
        if (c.down) {
            ASSERT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();
            EXPECT_TRUE(ui.lastText().contains(QStringLiteral("无法确认客户资料“%1”是否已添加").arg(name)))
                << ui.lastText().toStdString();
            EXPECT_EQ(CustomerIdOf(note->edcs), "0");
            m_proxy->setDown(false);
            m_proxy->arm(TestProxy::Fault::None, add);
            ui.clear();
            if (c.then == Then::Close) {
                note->close();
                EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("经确认，本单已添加。")});
                EXPECT_TRUE(TAVRIN_WAIT(!note || !note->isVisible()));
                EXPECT_EQ(direct("select count(*) from picuslink where FCSName='" + name + "'"), "1");
                continue;
            }
            typeMerchant(note, name);
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
            EXPECT_EQ(m_proxy->matched(), 1) << "the kept add sent again, nothing else";
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
        } else {
            EXPECT_EQ(ui.texts(), QStringList{kQuestion});
        }
        const QString id = direct("select FItemID from picuslink where FCSName='" + name + "'");
        EXPECT_EQ(direct("select count(*) from picuslink where FCSName='" + name + "'"), "1") << "stored once";
        EXPECT_EQ(CustomerIdOf(note->edcs), id);
        EXPECT_EQ(note->edcsaddress->text(), QStringLiteral("新村5号")) << "the new merchant's row is shown";
        EXPECT_EQ(note->lCSQK->text(), QStringLiteral("应收账款：￥0.00"));
    }
}

// Another name typed while a quick add's outcome is unknown is not that add: the kept add goes
// first (stored once), then the name typed is chosen (asked, and added) by the same Return. While the
// kept add stays unknown, the choice is not made, the box says so, and the name typed stays.
TEST_F(LineTest, AnotherMerchantTypedWhileAnAddIsKeptIsAddedByTheSameReturn)
{
    const std::string add = "insert into picuslink(";
    const QString first = QStringLiteral("新客户戊"), second = QStringLiteral("新客户己");
    // Read past the proxy, whose line may be down.
    const auto named = [this](const QString &name) {
        return direct("select count(*) from picuslink where FCSName='" + name + "'");
    };
    QPointer<TfrmSaleBill> note = open();
    ASSERT_TRUE(note);
    ui.clear();
    ui.answer(ui::Yes);
    m_proxy->arm(TestProxy::Fault::CutBeforeReply, add, true);
    typeMerchant(note, first);
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    ASSERT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();

    ui.clear();
    typeMerchant(note, second);   // the line still down
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("\n本次客户“%1”的选择未进行。").arg(second)))
        << ui.lastText().toStdString();
    EXPECT_EQ(note->edcs->text(), second);
    EXPECT_EQ(named(second), "0");

    m_proxy->setDown(false);
    m_proxy->arm(TestProxy::Fault::None, add);
    ui.clear();
    ui.answer(ui::Yes);
    typeMerchant(note, second);
    EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note) && named(second) == "1"));
    EXPECT_EQ(ui.texts(), QStringList{kQuestion}) << "asked once the kept add was settled";
    EXPECT_EQ(named(first), "1") << "stored once";
    EXPECT_EQ(note->edcs->text(), second);
    EXPECT_EQ(CustomerIdOf(note->edcs), direct("select FItemID from picuslink where FCSName='" + second + "'"));
}

// A product typed by hand (name and model, no product) in a note saved while the server does not
// answer its read: the window keeps its pulse, one box of its own names the silent server, and
// nothing is stored, neither the product nor the note. Pressed again once the server answers, the
// note and the product are stored, once; a second such save whose reply is lost stores its new
// product once too (it goes with the note's batch, under its key).
TEST_F(LineTest, AProductTypedByHandIsAddedWithItsSaveOnce)
{
    const auto typedNote = [this](const QString &product) {
        TfrmSaleBill *note = open();
        if (!note)
            return note;
        setCustomer(note, cs, QStringLiteral("张三"));
        BillLinesModel *m = note->lines();
        m->setCell(0, QStringLiteral("FNAME"), product);
        m->setCell(0, QStringLiteral("FXHGG"), QStringLiteral("X1"));
        m->setCell(0, QStringLiteral("FQTY"), QStringLiteral("2"));
        m->setCell(0, QStringLiteral("FPRICE"), QStringLiteral("1"));
        m->setCell(0, QStringLiteral("FAMOUNT"), QStringLiteral("2"));
        return note;
    };
    const auto stored = [this](const QString &product) {
        return direct("select count(*) from cqproduct where FCPName='" + product + "'") + "/"
               + direct("select count(*) from cqStockBill b join cqStockBillEntry e on e.FInterID=b.FInterID join cqproduct "
                        "p on p.FModelID=e.FModelID where p.FCPName='" + product + "'");
    };
    TfrmSaleBill *note = typedNote(QStringLiteral("新零件"));
    ASSERT_TRUE(note);
    const int readMs = frmData->DS_DATA_SQLCONN.readTimeoutMs();
    const int inlineMs = WaitingWriteInlineMs();
    timers::setOverride(QStringLiteral("writenote"), 0);
    frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
    SetWaitingWriteInlineMs(20);
    m_proxy->arm(TestProxy::Fault::Hold, "cqproductclass");   // the typed products' read
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(m_proxy->holding()));
    ASSERT_TRUE(WaitingWriteRunning(note));
    Pulse pulse(note);
    pulse.alsoEnd([this] { m_proxy->endHeldWait(); });
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(note)));
    EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
    EXPECT_GE(pulse.ticks(), 10);
    ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 1) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.last().caption.contains(note->windowTitle())) << ui.last().caption.toStdString();
    SetWaitingWriteInlineMs(inlineMs);
    frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), readMs);
    timers::clearOverrides();
    m_proxy->release();
    dropKeptConnections();
    EXPECT_EQ(stored(QStringLiteral("新零件")), "0/0") << "nothing half-stored";
    EXPECT_EQ(note->lines()->productId(0), 0);
    EXPECT_EQ(note->l_InterID, "0");

    m_proxy->arm(TestProxy::Fault::None, std::string());
    ui.clear();
    note->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(saved())) << ui.texts().join(" / ").toStdString();
    EXPECT_EQ(stored(QStringLiteral("新零件")), "1/1");
    EXPECT_EQ(direct("select FClassID from cqproduct where FCPName='新零件'"), "1");
    EXPECT_GT(note->lines()->productId(0), 0);

    // The save's reply lost: asked after by its key, the note and its new product stored once.
    TfrmSaleBill *second = typedNote(QStringLiteral("新零件二"));
    ASSERT_TRUE(second);
    m_proxy->arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA");
    ui.clear();
    second->actSave->trigger();
    ASSERT_TRUE(TAVRIN_WAIT(saved())) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(m_proxy->faulted());
    EXPECT_EQ(stored(QStringLiteral("新零件二")), "1/1");
}

// Lines typed by hand resolved together: an existing product's name and model takes that product,
// the same new name and model typed twice adds one product, and a new product whose code another
// product has refuses the save (nothing added, the lines as typed).
TEST_F(SalesTest, ProductsTypedByHandAreResolvedTogether)
{
    struct Line {
        const char *code, *name, *spec;
    };
    const auto save = [this](const QList<Line> &typed) {
        TfrmSaleBill *note = open();
        if (!note)
            return note;
        setCustomer(note, cs, QStringLiteral("张三"));
        BillLinesModel *m = note->lines();
        for (int r = 0; r < typed.size(); ++r) {
            if (r >= m->rowCount())
                m->appendRow();
            m->setCell(r, QStringLiteral("FBIANMA"), QString::fromUtf8(typed[r].code));
            m->setCell(r, QStringLiteral("FNAME"), QString::fromUtf8(typed[r].name));
            m->setCell(r, QStringLiteral("FXHGG"), QString::fromUtf8(typed[r].spec));
            m->setCell(r, QStringLiteral("FQTY"), QStringLiteral("1"));
        }
        ui.clear();
        note->actSave->trigger();
        return note;
    };
    TfrmSaleBill *note = save({{"N1", "新件", "X1"}, {"", "新件", "X1"}, {"", "螺丝", "M3"}});
    ASSERT_TRUE(note);
    ASSERT_TRUE(saved()) << ui.texts().join(" / ").toStdString();
    const qint64 added = value("select FModelID from cqproduct where FCPName='新件'").toLongLong();
    EXPECT_EQ(value("select count(*) from cqproduct where FCPName='新件'"), "1");
    EXPECT_EQ(value("select group_concat(FModelID) from (select FModelID from cqStockBillEntry where FInterID="
                    + note->l_InterID + " order by FEntryID)"),
              QStringLiteral("%1,%1,%2").arg(added).arg(a));

    const QString products = value("select count(*) from cqproduct");
    TfrmSaleBill *refused = save({{"N9", "另件", "Y"}, {"A001", "又一件", "Z"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("第 2 行的商品在商品库中不存在。需管理员在商品库中添加后才能使用！\r又一件 Z")});
    EXPECT_EQ(value("select count(*) from cqproduct"), products) << "nothing added";
    EXPECT_EQ(refused->lines()->productId(0), 0) << "the first line is typed again at the next save";
    EXPECT_EQ(refused->l_InterID, "0");
}

} // namespace silentquickaddtest
