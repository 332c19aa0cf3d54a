// Every administration window's captions are in the font and fit their controls at the default size.
#include "AdminFixture.h"

#include "common/ui/unigridsetting.h"
#include "common/uniLoader.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
#include "shell/uniModuleTable.h"
#include "shell/UNIABOUT.h"
#include "shell/UNISYSSETTING.h"
#include "shell/uniBillInfoEdit.h"
#include "shell/uniClearData.h"
#include "shell/uniJIEZHUAN.h"
#include "shell/uniModPWD.h"
#include "shell/uniModule.h"
#include "shell/uniOperationRecord.h"
#include "shell/uniPermissionCopy.h"
#include "shell/uniUser.h"
#include "shell/uniUserEdit.h"

#include <QTabWidget>
#include <memory>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

TEST_F(AdminTest, CaptionsFitAndHaveTheirGlyphs)
{
    // The font is applied before any window is built, so the caption checks measure text in it.
    shell::applyApplicationFont();
    {
        // The system parameters are loaded inside a FixtureCalls scope, ahead of the windows.
        const ::tavrin::test::FixtureCalls own;
        LoadSysParas();
    }
    // The vector owns the twelve windows, and all of them are deleted when the test ends.
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new TFRMSYSSETTING);
    windows.emplace_back(new TfrmBillInfoEdit);
    windows.emplace_back(new Tfrmgridsetting);
    windows.emplace_back(new TfrmUser);
    windows.emplace_back(new TfrmUserEdit);
    windows.emplace_back(new TfrmModule);
    windows.emplace_back(new TfrmPermissionCopy);
    windows.emplace_back(new TfrmModPWD);
    windows.emplace_back(new TfrmOperationRecord);
    windows.emplace_back(new TfrmClearData);
    windows.emplace_back(new TfrmJIEZHUAN);
    windows.emplace_back(new TFRMABOUT);
    for (auto &w : windows) {
        w->show();
        processEvents();
        QList<shell::CaptionProblem> problems = shell::checkCaptions(w.get());
        if (auto *settings = qobject_cast<TFRMSYSSETTING *>(w.get()))
            for (int page = 1; page < settings->pc->count(); ++page) {
                settings->pc->setCurrentIndex(page);
                processEvents();
                problems += shell::checkCaptions(settings->pc->currentWidget());
            }
        EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << "\n"
                                        << shell::describeProblems(problems).toStdString();
        w->close();
    }
}

// Writes PNGs of the windows when TAVRIN_GRAB_DIR is set (a look at the layout; no check).
TEST_F(AdminTest, GrabWindowsWhenAsked)
{
    const QString dir = qEnvironmentVariable("TAVRIN_GRAB_DIR");
    // Without the folder setting the test is skipped, so normal runs write no files.
    if (dir.isEmpty())
        GTEST_SKIP();
    shell::applyApplicationFont();
    {
        const ::tavrin::test::FixtureCalls own;
        LoadSysParas();
    }
    TFRMSYSSETTING s;
    s.show();
    processEvents();
    // One PNG per settings page, with the page index in the file name.
    for (int page = 0; page < s.pc->count(); ++page) {
        s.pc->setCurrentIndex(page);
        processEvents();
        shell::grabToPng(&s, dir + QStringLiteral("/settings-%1.png").arg(page));
    }
    TfrmUser u;
    u.show();
    processEvents();
    shell::grabToPng(&u, dir + "/users.png");
    TfrmUserEdit e;
    // A user id is set before showing, so the edit window opens on that user.
    e.l_UserID = QStringLiteral("1");
    e.show();
    processEvents();
    shell::grabToPng(&e, dir + "/user-edit.png");
    TfrmOperationRecord o;
    o.show();
    processEvents();
    // Runs the search first, so the operation log grab shows filled rows.
    o.sbsearchClick();
    processEvents();
    shell::grabToPng(&o, dir + "/oplog.png");
    TfrmClearData c;
    c.show();
    processEvents();
    shell::grabToPng(&c, dir + "/clear.png");
    TFRMABOUT a;
    a.show();
    processEvents();
    shell::grabToPng(&a, dir + "/about.png");
}

// The main window opens these windows through its registry: each class name gives its window,
// the modal ones as dialogs.
TEST(AdminRegistry, MainWindowTableOpensTheAdministrationWindows)
{
    // The built-in windows must be registered before any class name can be looked up.
    shell::RegisterBuiltInModuleWindows();
    const char *modal[] = {"TFRMSYSSETTING", "TfrmClearData", "TFRMABOUT", "TfrmModPWD", "TfrmUser", "TfrmJIEZHUAN"};
    for (const char *name : modal) {
        // A class name with no registered factory gives an empty function, which the assertion
        // catches before it is called. The window is created without a parent and owned by the
        // unique_ptr.
        const WindowFactory f = ModuleWindowFactory(QString::fromLatin1(name));
        ASSERT_TRUE(bool(f)) << name;
        std::unique_ptr<QWidget> w(f(nullptr));
        EXPECT_TRUE(qobject_cast<QDialog *>(w.get())) << name;
    }
    // The operation log is not in the modal list; here only its concrete type is checked.
    const WindowFactory log = ModuleWindowFactory(QStringLiteral("TfrmOperationRecord"));
    ASSERT_TRUE(bool(log));
    std::unique_ptr<QWidget> w(log(nullptr));
    EXPECT_TRUE(qobject_cast<TfrmOperationRecord *>(w.get()));
}
