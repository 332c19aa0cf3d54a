// Every administration window's captions are in the font and fit their controls at the default size.
#include "AdminFixture.h"

#include "common/uniLoader.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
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
#include "shell/unigridsetting.h"

#include <QTabWidget>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

// Each window is built, shown and checked in turn. The vector owns them, so every window is
// deleted at the end of the test, and close() at the end of each pass only hides it. LoadSysParas
// runs before any window is built.
TEST_F(AdminTest, CaptionsFitAndHaveTheirGlyphs)
{
    // The application font is set first, because the captions are measured against the font in
    // use.
    shell::applyApplicationFont();
    LoadSysParas();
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
        // Events are processed after showing, so that layout and sizes are final before the
        // captions are measured.
        processEvents();
        QList<shell::CaptionProblem> problems = shell::checkCaptions(w.get());
        if (auto *settings = qobject_cast<TFRMSYSSETTING *>(w.get()))
            for (int page = 1; page < settings->pc->count(); ++page) {
                settings->pc->setCurrentIndex(page);
                processEvents();
                problems += shell::checkCaptions(settings->pc->currentWidget());
            }
        // A failure names the window by its objectName and lists the problems that
        // describeProblems gives.
        EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << "\n"
                                        << shell::describeProblems(problems).toStdString();
        w->close();
    }
}
