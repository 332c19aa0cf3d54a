// The master-data edit dialogs against a data server that takes every call and never answers, as
// the owner and as a clerk: a new merchant's save, the product dialog's opening (its units, the
// stock right, the photo) and a photo's upload and clear run off the window thread; each waiting dialog keeps
// its pulse and says in one box, naming it, that the server did not answer; once the server is back
// the step works, once. A new member's order in its class is drawn by the server as it is stored.
#include "MasterDataFixture.h"
#include "support/FixtureCalls.h"
#include "support/SilentServer.h"
#include "support/TestProxy.h"

#include "common/Messages.h"
#include "common/UnsettledWrites.h"
#include "common/ui/WaitingWrite.h"
#include "masterdata/uniAddGuige.h"
#include "masterdata/uniModCustomer.h"
#include "masterdata/uniModLinker.h"
#include "platform/UiSeam.h"
#include "server/RpcTransport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class SilentEditDialogsTest : public WithSilentDataServer<MasterDataTest> {
protected:
    void SetUp() override
    {
        WithSilentDataServer<MasterDataTest>::SetUp();
        exec("insert or ignore into cqUnit(FName) values('瓶'),('箱')\r\n"
             "insert into cqproductclass(FClassID,FParentID,FNumber,FName,FIndex,FImageIndex,FSelectIndex,FHide) values"
             "(5,1,'1.5.','饮料',1,0,1,0)\r\n"
             "insert into cqproduct(FModelID,FClassID,FCPNumber,FCPName,FCPXHGG,FCPUnit,FStockQty,FINIStockQty,FHide,FIndex)"
             " values(2,5,'1.5.2','可乐','500ml','瓶',10,10,0,1)");
    }
    QList<ui::Message> silentMessages() const
    {
        QList<ui::Message> out;
        for (const ui::Message &m : ui.messages())
            if (SilentServerBoxes({m.text}) == 1)
                out << m;
        return out;
    }
    // The dialog waits for the silent server: the window thread keeps its pulse, and once the
    // server's silence ended the call one box says so, naming the dialog as it was titled.
    void waitsAndSaysSo(QWidget *dialog)
    {
        ASSERT_TRUE(WaitingWriteRunning(dialog)) << "the window thread waited for the call";
        const QString title = dialog->windowTitle();
        processEvents(1);
        Pulse pulse(dialog);
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(dialog)));
        ASSERT_TRUE(TAVRIN_WAIT(!silentMessages().isEmpty()));
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        const QList<ui::Message> said = silentMessages();
        ASSERT_EQ(said.size(), 1) << ui.texts().join(" / ").toStdString();
        EXPECT_TRUE(said.first().caption.endsWith(" - " + title)) << said.first().caption.toStdString();
    }
    static void open(TfrmMasterEditDialog &d, bool isNew, qint64 id, const QString &classId, const QString &className,
                     const QString &classNumber)
    {
        d.l_IFNEW = isNew;
        d.l_ClassID = classId;
        d.l_ClassName = className;
        d.l_ClassNumber = classNumber;
        if (auto *p = qobject_cast<TfrmAddGuige *>(&d))
            p->l_ModelID = QString::number(id);
        else if (auto *c = qobject_cast<TfrmModCustomer *>(&d))
            c->l_ItemID = QString::number(id);
        d.show();
    }
};

TEST_F(SilentEditDialogsTest, ANewMerchantsSaveWaitsOffTheWindowThreadAndIsStoredOnceWhenTheServerIsBack)
{
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ordinaryUserWith({});
        const QString name = clerk ? "王五商行" : "赵六商行";
        TfrmModCustomer d;
        open(d, true, 0, "1", "全部商户", "1.");
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
        ASSERT_TRUE(d.btnSave->isEnabled());
        d.fname->setText(name);

        silent();
        ui.clear();
        d.btnSaveClick();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(&d));
        EXPECT_FALSE(d.l_IFOK);
        EXPECT_TRUE(d.fname->isEnabled()) << "nothing was sent: the dialog stays as typed";

        // Another computer files a merchant in the class meanwhile: the new one's order is drawn
        // above it as it is stored.
        speaking();
        exec(QString("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FCSType,fhide,findex) select "
                     "max(FItemID)+1,1,'1.0','别家商行'||max(FItemID),'客户',0,%1 from picuslink").arg(clerk ? 50 : 41));
        ui.clear();
        d.btnSaveClick();
        ASSERT_TRUE(TAVRIN_WAIT(d.l_IFOK)) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value("select count(*) from picuslink where FCSName='" + name + "'"), "1");
        EXPECT_EQ(value("select findex from picuslink where FCSName='" + name + "'"), clerk ? "51" : "42");
    }
}

// A new merchant's save whose outcome stayed unknown (its reply cut after the server stored it,
// then the line down), asked after as the dialog closes while the server is silent: the close waits
// off the window thread, one box naming the dialog says it is kept, and the dialog ends; the next
// login tells that it was stored, once.
TEST_F(SilentEditDialogsTest, ASaveOfUnknownOutcomeIsAskedAfterOffTheWindowThreadAsTheDialogCloses)
{
    TestProxy proxy(ports().data);
    frmData->setDataServerAddress(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    TfrmModCustomer d;
    open(d, true, 0, "1", "全部商户", "1.");
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
    d.fname->setText("赵六商行");
    proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    ui.clear();
    d.btnSaveClick();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
    ASSERT_EQ(ui.lastText(), msg::UnknownOutcomeText("保存")) << ui.texts().join(" / ").toStdString();
    ASSERT_EQ(KeptWrites().size(), 1);
    const QString what = KeptWrites().front().what;

    silent();
    ui.clear();
    d.close();
    ASSERT_NO_FATAL_FAILURE(ExpectCloseWaitsThenTold(
        &d, ui, d.windowTitle(), {"仍无法确认本单是否已保存；下次登录时系统将自动确认，并告诉您结果。"}));
    EXPECT_FALSE(d.isVisible()) << "ended once told";

    speaking();
    EXPECT_EQ(SettleKeptWrites(), QStringList{what + "：已完成。"});
    EXPECT_EQ(value("select count(*) from picuslink where FCSName='赵六商行'"), "1") << "stored once";
    dropKeptConnections();
}

TEST_F(SilentEditDialogsTest, TheProductDialogsOpeningWaitsOffTheWindowThreadAndShowsNothingHalfRead)
{
    QString hint;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_UploadProductPhoto(jpegOfSize(3000), "2", "可乐.jpg", hint)) << hint.toStdString();
    }
    for (const bool clerk : {false, true}) {
        SCOPED_TRACE(clerk ? "a clerk" : "the owner");
        if (clerk)
            ordinaryUserWith({});
        for (const bool isNew : {true, false}) {
            SCOPED_TRACE(isNew ? "new" : "edit");
            silent();
            ui.clear();
            {
                TfrmAddGuige d;
                open(d, isNew, isNew ? 0 : 2, "5", "饮料", "1.5.");
                ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(&d));
                EXPECT_FALSE(d.btnSave->isEnabled()) << "an opening not read saves nothing";
                EXPECT_FALSE(d.spCOPYandNEW->isEnabled());
                EXPECT_EQ(d.edStockQty->isReadOnly(), clerk && !isNew) << "a right not read is not held";
            }

            // The server is back: the opening reads the units, the right and the photo.
            speaking();
            ui.clear();
            TfrmAddGuige d;
            open(d, isNew, isNew ? 0 : 2, "5", "饮料", "1.5.");
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&d)));
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
            EXPECT_TRUE(d.btnSave->isEnabled());
            EXPECT_EQ(QString::number(d.edUnit->count()), value("select count(*) from cqUnit"));
            EXPECT_EQ(d.hasPhoto(), !isNew);
            EXPECT_EQ(d.edStockQty->isReadOnly(), clerk && !isNew) << "only the owner changes the current stock";
            if (isNew) {
                d.edname->setText(clerk ? "雪碧" : "芬达");
                d.edUnit->setEditText("瓶");
                d.btnSaveClick();
                ASSERT_TRUE(TAVRIN_WAIT(d.l_IFOK)) << ui.texts().join(" / ").toStdString();
                EXPECT_EQ(value("select count(*)||'|'||max(FIndex) from cqproduct where FClassID=5 and FCPName='"
                                + d.edname->text() + "'"),
                          clerk ? "1|3" : "1|2");
            }
        }
    }
}

TEST_F(SilentEditDialogsTest, APhotosUploadAndClearWaitOffTheWindowThreadAndAreDoneOnceWhenTheServerIsBack)
{
    for (const bool staff : {false, true}) {
        SCOPED_TRACE(staff ? "a staff member's photo" : "a product's photo");
        std::unique_ptr<TfrmMasterEditDialog> d;
        QString photoColumn;
        if (staff) {
            exec("insert into piperlink(FItemID,FParentID,FEMNumber,FEMName,FHide,FIndex) values(3,1,'1.3','小李',0,1)");
            auto linker = std::make_unique<TfrmModLinker>();
            linker->l_IFNEW = false;
            linker->l_ItemID = "3";
            linker->show();
            d = std::move(linker);
            photoColumn = "select count(*) from piperlink where FItemID=3 and FEMPhoto is not null";
        } else {
            auto product = std::make_unique<TfrmAddGuige>();
            open(*product, false, 2, "5", "饮料", "1.5.");
            d = std::move(product);
            photoColumn = "select count(*) from cqproduct where FModelID=2 and FCPPHOTO is not null";
        }
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(d.get())));
        auto click = [&](const char *button) { d->findChild<QPushButton *>(button)->click(); };
        auto press = [&] {
            ui.answerFile(jpegOfSize(2000));
            click("sbaddphoto");
        };

        silent();
        ui.clear();
        press();
        ASSERT_NO_FATAL_FAILURE(waitsAndSaysSo(d.get()));
        speaking();
        EXPECT_EQ(value(photoColumn), "0") << "the silent server stored nothing";

        ui.clear();
        press();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(d.get())));
        EXPECT_EQ(ui.texts(), QStringList{staff ? "添加职员照片成功。" : "添加商品图片成功。"});
        EXPECT_EQ(value(photoColumn), "1");

        // The clear goes under its write key: against the silent server its outcome stays unknown
        // and the user is told so; the next press sends it again, and it is done once.
        auto clear = [&] { click("sbclearphoto"); };
        silent();
        ui.clear();
        clear();
        ASSERT_TRUE(WaitingWriteRunning(d.get())) << "the window thread waited for the clear";
        {
            Pulse pulse(d.get());
            ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(d.get())));
            EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        }
        EXPECT_TRUE(UnknownAfterSilence(ui.lastText(), msg::UnknownOutcomeText(staff ? "清除照片" : "清除图片")))
            << ui.lastText().toStdString();
        speaking();
        ui.clear();
        clear();
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(d.get())));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
        EXPECT_EQ(value(photoColumn), "0");
        d.reset();
    }
}

} // namespace
