// A class added while an earlier add's outcome is unknown (its reply cut after the server stored
// it, then the line down): the new add is another write, not the kept one sent again. The kept add
// goes first, stored once, then the new class is named and stored in the same press; while the
// kept add stays unknown, the new one is not done and the user is told so.
#include "MasterDataFixture.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/uniAddClass.h"
#include "masterdata/uniCustomer.h"
#include "support/ProxiedDataServer.h"

#include <QTreeWidget>

using namespace tavrin;
using namespace tavrin::test;

namespace lostclassaddtest {

using LostClassAddTest = WithProxiedDataServer<MasterDataTest>;

// The class dialog answered with name; *opened counts the dialogs shown.
ModalScript nameClass(const QString &name, int *opened)
{
    return ModalScript([name, opened](QDialog *d) {
        ++*opened;
        auto *dlg = static_cast<TfrmAddClass *>(d);
        dlg->edClass->setText(name);
        dlg->btnYESClick();
        return dlg->result();
    });
}

TEST_F(LostClassAddTest, AnotherClassAddedWhileOneIsKeptIsStoredByTheSamePress)
{
    TestProxy proxy(ports().data);
    through(proxy);
    TfrmCustomer w;
    w.show();
    processEvents();
    const QString action = w.row().addTopButton;
    const auto stored = [&](const QString &name) {
        return direct("select count(*) from picuslinkclass where FName='" + name + "'", proxy);
    };
    const auto add = [&](const QString &name) {
        int opened = 0;
        ui.clear();
        {
            auto script = nameClass(name, &opened);
            w.sbaddclassClick();
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
        }
        return opened;
    };

    proxy.arm(TestProxy::Fault::CutBeforeReply, "/DATASRV_SET_COMPLEXDATA", true);
    EXPECT_EQ(add("华东"), 1);
    ASSERT_EQ(told(), QStringList{msg::UnknownOutcomeText(action)});
    EXPECT_EQ(stored("华东"), "1") << "the server stored it; this computer cannot know";

    // The line still down: the kept add stays unknown, so the new one is not begun, and the box says so.
    EXPECT_EQ(add("华北"), 0);
    EXPECT_EQ(told(), QStringList{msg::StillUnknownOutcomeText(action) + "\n" + KeyedWriteRoad::notDoneText(action)});
    EXPECT_EQ(stored("华北"), "0");

    // The line back: the kept add is settled (stored once), then the new class is named and stored.
    proxy.setDown(false);
    proxy.arm(TestProxy::Fault::None, "/DATASRV_SET_COMPLEXDATA");
    EXPECT_EQ(add("华北"), 1) << "the dialog of this press opens once the kept add is settled";
    EXPECT_EQ(told(), QStringList{"经确认，上次的" + action + "已完成。"});
    EXPECT_EQ(stored("华东"), "1") << "stored once";
    EXPECT_EQ(stored("华北"), "1") << "the second class was stored by the same press";
    EXPECT_EQ(w.tvclass->findItems("华北", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    EXPECT_EQ(direct("select count(*) from piOperation where FModule='商户资料'", proxy), "2");
}

} // namespace lostclassaddtest
