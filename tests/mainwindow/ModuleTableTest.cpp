// The main window's table of buttons against the list of every group and module button, the
// window built from it, and what registering a window changes.
#include "MainWindowFixture.h"

#include "shell/uniModuleTable.h"
#include "support/SourcePaths.h"

#include <QFile>

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;
using tavrin::shell::OpenHow;

namespace {

struct Expected {
    const char *panel;
    const char *button;
    int tag;
    const char *caption;
    const char *window;     // or the forwarding target
    OpenHow how;
    int permission;
    const char *log;
};

constexpr OpenHow T = OpenHow::Tab;
constexpr OpenHow D = OpenHow::Document;
constexpr OpenHow M = OpenHow::Modal;
constexpr OpenHow F = OpenHow::Forward;

// Rows are listed in the exact order `ModuleButtons()` returns, because the first test compares
// them index by index. Tags are not unique: several forwarders repeat their target's tag (4101 for
// btnQUERYFAHUO_2 and btnQUERYFAHUO), and 1015 belongs to both btnB4 and btnNIANJIE.
const Expected kButtons[] = {
    {"PNORMAL", "btnFAHUO", 1102, "发货单", "TfrmSaleBill", D, 110210, "进入功能"},
    {"PNORMAL", "btnSHOUKUAN", 1104, "销售收款单", "TfrmSaleShoukuan", D, 110410, "进入功能"},
    {"PNORMAL", "btnYSDZD", 1105, "销售对账单", "TfrmSaleStateMent", T, 110510, "进入功能"},
    {"PNORMAL", "btnQUERYSTOCK", 1307, "存货查询", "Tfrmquerystock", T, 130710, "进入功能"},
    {"PNORMAL", "btnJINHUO", 1202, "进货单", "TfrmProcureBill", D, 120210, "进入功能"},
    {"PNORMAL", "btnFUKUAN", 1204, "采购付款单", "TfrmProcureFukuan", D, 120410, "进入功能"},
    {"PNORMAL", "btnYFDZD", 1205, "采购对账单", "TfrmProcureStateMent", T, 120510, "进入功能"},
    {"PNORMAL", "btnQUERYFAHUO_2", 4101, "发货单查询", "btnQUERYFAHUO", F, 0, ""},
    {"PNORMAL", "btnQUERYJINHUO_2", 4102, "进货单查询", "btnQUERYJINHUO", F, 0, ""},
    {"PNORMAL", "btnQUERYDINGHUO_2", 4106, "订货单查询", "btnQUERYDINGHUO", F, 0, ""},
    {"PNORMAL", "btnQUERYSHOUKUAN_2", 4103, "收款单查询", "btnQUERYSHOUKUAN", F, 0, ""},
    {"PNORMAL", "btnQUERYFUKUAN_2", 4104, "付款单查询", "btnQUERYFUKUAN", F, 0, ""},
    {"PVIP", "btnDINGHUO", 1101, "客户订货单", "TfrmOrderBill", D, 110110, "进入功能"},
    {"PVIP", "btnHUIYUAN", 1700, "客户积分管理", "TfrmMemberManagement", T, 170010, "进入功能"},
    {"PVIP", "btnSMS", 1800, "短信群发", "TfrmSMS", T, 180010, "进入功能"},
    {"PVIP", "btnWEIXIN", 1900, "微信通知", "TfrmWX_MANAGEMENT", M, 190010, ""},
    {"PVIP", "btnCSFAHUOJINDU", 4404, "客户发货进度", "btnRPT4404", F, 0, ""},
    {"PZIJIN", "btnSHOURUDAN", 1600, "记收入", "TfrmShouRuDan", D, 160010, "进入功能"},
    {"PZIJIN", "btnZHICHUDAN", 1601, "记支出", "TfrmZhiChuDan", D, 160110, "进入功能"},
    {"PZIJIN", "btnSZMANGMENT", 4105, "收支单查询", "btnQUERYSHOUZHI", F, 0, ""},
    {"PZIJIN", "btn4303", 4301, "资金账户统计", "btnRPT4303", F, 0, ""},
    {"PZIJIN", "btn4304", 4302, "收支项目统计", "btnRPT4304", F, 0, ""},
    {"PZIJIN", "btn4402", 4402, "资金流水统计", "btnRPT4402", F, 0, ""},
    {"PREPORT", "btnQUERYFAHUO", 4101, "发货单查询", "Tfrmfahuobillmanagement", T, 410110, "进入功能"},
    {"PREPORT", "btnQUERYJINHUO", 4102, "进货单查询", "Tfrmjinhuobillmanagement", T, 410210, "进入功能"},
    {"PREPORT", "btnQUERYSHOUKUAN", 4103, "收款单查询", "Tfrmshoukuanmanagement", T, 410310, "进入功能"},
    {"PREPORT", "btnQUERYFUKUAN", 4104, "付款单查询", "Tfrmfukuanmanagement", T, 410410, "进入功能"},
    {"PREPORT", "btnQUERYSHOUZHI", 4105, "收支单查询", "Tfrmshouzhimanagement", T, 410510, "进入功能"},
    {"PREPORT", "btnQUERYDINGHUO", 4106, "订货单查询", "Tfrmorderbillmanagement", T, 410610, "进入功能"},
    {"PREPORT", "btnRPT4201", 4201, "销售统计报表", "TfrmRPT_4201", T, 420110, "进入功能"},
    {"PREPORT", "btnRPT4202", 4202, "销售月度报表", "TfrmRPT_4202", T, 420210, "进入功能"},
    {"PREPORT", "btnRPT4203", 4203, "进货统计报表", "TfrmRPT_4203", T, 420310, "进入功能"},
    {"PREPORT", "btnRPT4204", 4204, "进货月度报表", "TfrmRPT_4204", T, 420410, "进入功能"},
    {"PREPORT", "btnRPT4205", 4205, "订货统计报表", "TfrmRPT_4205", T, 420510, "进入功能"},
    {"PREPORT", "btnRPT4301", 4301, "应收账款统计表", "TfrmRPT_4301", T, 430110, "进入功能"},
    {"PREPORT", "btnRPT4302", 4302, "应付账款统计表", "TfrmRPT_4302", T, 430210, "进入功能"},
    {"PREPORT", "btnRPT4303", 4303, "账户余额统计表", "TfrmRPT_4303", T, 430310, "进入功能"},
    {"PREPORT", "btnRPT4304", 4304, "收支项目统计表", "TfrmRPT_4304", T, 430410, "进入功能"},
    {"PREPORT", "btnRPT4401", 4401, "商品收发统计表", "TfrmRPT_4401", T, 440110, "进入功能"},
    {"PREPORT", "btnRPT4402", 4402, "资金流水统计表", "TfrmRPT_4402", T, 440210, "进入功能"},
    {"PREPORT", "btnRPT4403", 4403, "销售利润分析表", "TfrmRPT_4403", T, 440310, "进入功能"},
    {"PREPORT", "btnRPT4404", 4404, "订单发货进度表", "TfrmRPT_4404", T, 440410, "进入功能"},
    {"PREPORT", "btnRPT4405", 4405, "销售综合分析表", "TfrmRPT_4405", T, 440510, "进入功能"},
    {"PSYSTEM", "btnProduct", 1000, "商品资料", "TfrmProduct", T, 100010, "进入功能"},
    {"PSYSTEM", "btnCustomer", 1003, "商户资料", "TfrmCustomer", T, 100310, "进入功能"},
    {"PSYSTEM", "btnLinker", 1005, "职员资料", "TfrmLinker", T, 100510, "进入功能"},
    {"PSYSTEM", "btnB4", 1015, "权限管理", "TfrmUser", M, 0, ""},
    {"PSYSTEM", "btnOperationRecord", 1017, "操作日志", "TfrmOperationRecord", T, 0, "进入功能"},
    {"PSYSTEM", "btnSYSSETTING", 1019, "系统设置", "NSYSSETTING", F, 0, ""},
    {"PSYSTEM", "btnNIANJIE", 1015, "帐套结转", "TfrmJIEZHUAN", M, 0, ""},
    {"PSYSTEM", "btnTEMPSHOW", 2000, "显示设计", "TfrmSHOW_TEMPLATE_DESIGN", T, 200010, "编辑界面模板GRID++REPORT"},
};

// Every string in the tables is a UTF-8 literal, so each is turned into a QString before
// comparing, and the Chinese captions then compare by content.
QString u(const char *s) { return QString::fromUtf8(s); }

} // namespace

TEST_F(MainWindowTest, TableHoldsEveryModuleButtonAndTheWindowShowsThem)
{
    const QList<shell::ModuleButton> &rows = shell::ModuleButtons();
    // An ASSERT rather than an EXPECT, so that a size mismatch stops the test before the loop
    // indexes `kButtons` past its end.
    ASSERT_EQ(rows.size(), qsizetype(std::size(kButtons)));
    for (int i = 0; i < rows.size(); ++i) {
        const Expected &e = kButtons[i];
        const shell::ModuleButton &r = rows[i];
        // Each failure inside the loop then carries the button's name, since a bare index would
        // not say which row broke.
        SCOPED_TRACE(e.button);
        EXPECT_EQ(r.panel, u(e.panel));
        EXPECT_EQ(r.button, u(e.button));
        EXPECT_EQ(r.tag, e.tag);
        EXPECT_EQ(r.caption, u(e.caption));
        EXPECT_EQ(r.how, e.how);
        // A forwarding row keeps its target in `forwardTo` and must leave `window` empty; its
        // permission is not compared, so the 0 in the table only fills the slot.
        if (e.how == OpenHow::Forward) {
            EXPECT_EQ(r.forwardTo, u(e.window));
            EXPECT_TRUE(r.window.isEmpty());
        } else {
            EXPECT_EQ(r.window, u(e.window));
            EXPECT_EQ(r.permission, e.permission);
        }
        // The log text is checked on every row; forwarders and most modal windows expect it empty,
        // while btnTEMPSHOW carries its own text.
        EXPECT_EQ(r.logOperation, u(e.log));
    }
    // Only these two buttons are checked for a hint, and the lookup result is dereferenced
    // directly, so each name must stay in the table.
    EXPECT_EQ(shell::FindModuleButton(QStringLiteral("btnZHICHUDAN"))->hint, u("用于记录费用支出、报销等"));
    EXPECT_EQ(shell::FindModuleButton(QStringLiteral("btnSHOURUDAN"))->hint,
              u("用于记录现金类的其他收入，譬如利息收入、投资收入（非货款）"));

    // One group per panel, in the order `GroupButtons()` returns, with the width and height
    // factors each group expects.
    const struct {
        const char *button;
        int tag;
        const char *panel;
        int w, h;
    } groups[] = {{"btnNORMAL", 11, "PNORMAL", 4, 3}, {"btnREPORT", 12, "PREPORT", 5, 3}, {"btnVIP", 13, "PVIP", 3, 2},
                  {"btnZIJIN", 14, "PZIJIN", 3, 2},   {"btnSYSTEM", 16, "PSYSTEM", 4, 2}};
    // The count is fixed at 5 here, matching the five rows of `groups`, so the loop below can
    // index both lists together.
    ASSERT_EQ(shell::GroupButtons().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shell::GroupButtons()[i].button, u(groups[i].button));
        EXPECT_EQ(shell::GroupButtons()[i].tag, groups[i].tag);
        EXPECT_EQ(shell::GroupButtons()[i].panel, u(groups[i].panel));
        EXPECT_EQ(shell::GroupButtons()[i].widthFactor, groups[i].w);
        EXPECT_EQ(shell::GroupButtons()[i].heightFactor, groups[i].h);
    }
    // Only four captions are pinned; index 2 (btnVIP) has no caption check.
    EXPECT_EQ(shell::GroupButtons()[0].caption, u("日常管理"));
    EXPECT_EQ(shell::GroupButtons()[1].caption, u("经营分析"));
    EXPECT_EQ(shell::GroupButtons()[3].caption, u("资金管理"));
    EXPECT_EQ(shell::GroupButtons()[4].caption, u("系统管理"));

    // The window: every button in its panel with its caption and Tag; visible but disabled while
    // its window is not built.
    TfrmMain3 w;
    for (const Expected &e : kButtons) {
        SCOPED_TRACE(e.button);
        // Buttons are looked up by object name; the ASSERT ends this iteration before `b` would be
        // dereferenced as null.
        QPushButton *b = w.button(u(e.button));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), u(e.caption));
        EXPECT_EQ(b->property("Tag").toInt(), e.tag);
        // The panel need not be the direct parent: the loop climbs ancestors until one's object
        // name matches, and reaches nullptr if none does.
        QWidget *panel = b->parentWidget();
        while (panel && panel->objectName() != u(e.panel))
            panel = panel->parentWidget();
        EXPECT_NE(panel, nullptr);
        EXPECT_FALSE(b->isHidden());
        EXPECT_FALSE(b->isEnabled());
    }
    // Group buttons are checked against the table's own captions, so any wording held in the table
    // is what the window must show.
    for (const shell::GroupButton &g : shell::GroupButtons()) {
        ASSERT_NE(w.button(g.button), nullptr);
        EXPECT_EQ(w.button(g.button)->text(), g.caption);
    }
}

TEST_F(MainWindowTest, RegisteringAWindowEnablesItsButtonsAndTheirForwarders)
{
    TfrmMain3 w;
    EXPECT_FALSE(w.button(QStringLiteral("btnRPT4404"))->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("btnCSFAHUOJINDU"))->isEnabled());
    // Tag 4404 registers btnRPT4404's window, and btnCSFAHUOJINDU, which forwards to btnRPT4404,
    // turns on with it; btnRPT4403 stays disabled because only tag 4404 was given.
    ASSERT_TRUE(shell::RegisterModuleWindowForTag(4404, [](QWidget *p) { return new QLabel(p); }));
    EXPECT_TRUE(w.button(QStringLiteral("btnRPT4404"))->isEnabled());
    EXPECT_TRUE(w.button(QStringLiteral("btnCSFAHUOJINDU"))->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("btnRPT4403"))->isEnabled());

    // Tag 1015 names two windows: only their class names register them.
    EXPECT_FALSE(shell::RegisterModuleWindowForTag(1015, [](QWidget *p) { return new QLabel(p); }));
    // 9999 matches no button in the table, so registering by that tag reports failure.
    EXPECT_FALSE(shell::RegisterModuleWindowForTag(9999, [](QWidget *p) { return new QLabel(p); }));
    // Registering by class name picks out the one tag-1015 row whose window is TfrmJIEZHUAN;
    // btnB4, with the same tag but TfrmUser, stays off.
    RegisterModuleWindow(QStringLiteral("TfrmJIEZHUAN"), [](QWidget *p) { return new QLabel(p); });
    EXPECT_TRUE(w.button(QStringLiteral("btnNIANJIE"))->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("btnB4"))->isEnabled());

    // The settings button follows its menu item.
    EXPECT_FALSE(w.button(QStringLiteral("btnSYSSETTING"))->isEnabled());
    // The class name is registered in upper case. The NSYSSETTING menu item turns on, and
    // btnSYSSETTING follows it because it forwards to that item rather than to a window.
    RegisterModuleWindow(QStringLiteral("TFRMSYSSETTING"), [](QWidget *p) { return new QLabel(p); });
    EXPECT_TRUE(w.NSYSSETTING->isEnabled());
    EXPECT_TRUE(w.button(QStringLiteral("btnSYSSETTING"))->isEnabled());

    // An empty factory undoes the earlier tag registration: both the button and its forwarder go
    // back to disabled.
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4404"), {});
    EXPECT_FALSE(w.button(QStringLiteral("btnRPT4404"))->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("btnCSFAHUOJINDU"))->isEnabled());
}

// Every button of the main window opens a built window: none is left disabled for want of one,
// and the README keeps no list of windows not built yet.
TEST(Readme, EveryButtonHasItsWindow)
{
    // Registrations are cleared before and after, so the result counts only the built-in windows,
    // and none of them leak into later tests.
    ClearModuleWindows();
    shell::RegisterBuiltInModuleWindows();
    QStringList missing;
    // Forwarders are skipped because they have no window of their own; every other row needs its
    // `window` class registered.
    for (const shell::ModuleButton &b : shell::ModuleButtons())
        if (b.how != OpenHow::Forward && !IsModuleWindowRegistered(b.window))
            missing << b.caption;
    ClearModuleWindows();
    // On failure the message lists the captions of the buttons that have no window, joined with 、.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("、")).toStdString();

    // The README is read from the source tree; the ASSERT prints the path and stops if the file
    // cannot be opened.
    QFile f(test::sourceDir() + QStringLiteral("/README.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    // The phrase must not appear anywhere in the file, so the check stays valid whatever section
    // held such a list.
    EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("not built yet")));
}
