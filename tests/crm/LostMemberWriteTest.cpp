// A member level's save whose answer is lost: the user is told what became of it, and the level is
// stored once or not at all (a second press after an unknown outcome adds no second level).
#include "MessagingFixture.h"

#include "crm/uniMemberDENGJIGL.h"
#include "support/LostWriteTable.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace lostmemberwritetest {

using LostMemberWriteTest = MessagingTest;

TEST_F(LostMemberWriteTest, AMemberLevelSaveTellsTheTrueOutcome)
{
    std::unique_ptr<TfrmMemberDENGJIGL> levels;
    const LostWrite levelSave{
        "member level save",
        [&]() -> QWidget * {
            exec({QStringLiteral("delete from piCSDENGJI where FDJNAME='银卡'")});
            levels = std::make_unique<TfrmMemberDENGJIGL>();
            levels->show();
            EXPECT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(levels.get())));
            levels->sbADD->click();
            levels->edDJNAME->setText(QStringLiteral("银卡"));
            return levels.get();
        },
        [&] { levels->sbsave->click(); },
        [this] { return value(QStringLiteral("select count(*) from piCSDENGJI where FDJNAME='银卡'")).toInt(); },
        "insert into piCSDENGJI", "保存", {}, [&] { levels.reset(); }};
    LostWriteTable(ui).run({levelSave});
}

} // namespace lostmemberwritetest
