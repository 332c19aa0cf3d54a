/*
 * A static table of the main window's module buttons and group buttons, built once on first use,
 * together with lookups and window registration. The helpers tab, doc and modal fill a
 * ModuleButton with a window class, a permission code and how the window opens; fwd entries
 * instead name another button to act as. The lookups scan the tables in order and return pointers
 * into function-local statics, which stay valid for the rest of the program.
 * RegisterModuleWindowForTag maps a tag to its single window class and registers a factory for it,
 * and EnsureBuiltInModuleWindows runs every area's registration once.
 */
#include "shell/uniModuleTable.h"

#include "crm/RegisterCrmWindows.h"
#include "finance/RegisterFinanceWindows.h"
#include "masterdata/RegisterMasterDataWindows.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "reports/RegisterReportWindows.h"
#include "sales/RegisterSalesWindows.h"
#include "shell/RegisterShellWindows.h"

namespace tavrin::shell {

namespace {

// The log operation that tab and doc entries carry unless tab is given another.
const QString kEnter = QStringLiteral("进入功能");

// Only a null log falls back to kEnter: tab(...) with no log gets "进入功能", while an empty but
// non-null string would stay empty.
ModuleButton tab(const char *panel, const char *button, int tag, const QString &caption, const char *window,
                 int permission, const QString &log = QString())
{
    ModuleButton b;
    b.panel = QString::fromLatin1(panel);
    b.button = QString::fromLatin1(button);
    b.tag = tag;
    b.caption = caption;
    b.window = QString::fromLatin1(window);
    b.how = OpenHow::Tab;
    b.permission = permission;
    b.logOperation = log.isNull() ? kEnter : log;
    return b;
}

// Built through tab, so it keeps the kEnter log; the hint is extra text, as on the "记收入" and "记支出"
// entries.
ModuleButton doc(const char *panel, const char *button, int tag, const QString &caption, const char *window,
                 int permission, const QString &hint = QString())
{
    ModuleButton b = tab(panel, button, tag, caption, window, permission);
    b.how = OpenHow::Document;
    b.hint = hint;
    return b;
}

// Modal entries carry no log operation.
ModuleButton modal(const char *panel, const char *button, int tag, const QString &caption, const char *window,
                   int permission)
{
    ModuleButton b = tab(panel, button, tag, caption, window, permission);
    b.how = OpenHow::Modal;
    b.logOperation.clear();
    return b;
}

// Sets no window, permission or log. forwardTo names another button: "btnQUERYFAHUO_2" points at
// the PREPORT entry "btnQUERYFAHUO".
ModuleButton fwd(const char *panel, const char *button, int tag, const QString &caption, const char *target)
{
    ModuleButton b;
    b.panel = QString::fromLatin1(panel);
    b.button = QString::fromLatin1(button);
    b.tag = tag;
    b.caption = caption;
    b.how = OpenHow::Forward;
    b.forwardTo = QString::fromLatin1(target);
    return b;
}

// Takes the entry by value and returns the copy with its column set; only PREPORT entries use it.
ModuleButton inColumn(ModuleButton b, const QString &column)
{
    b.column = column;
    return b;
}

QList<ModuleButton> buildButtons()
{
    // Column names that group the PREPORT entries into four columns.
    const QString query = QStringLiteral("业务查询");
    const QString logistics = QStringLiteral("物流统计");
    const QString funds = QStringLiteral("资金往来");
    const QString analysis = QStringLiteral("经营分析");
    return {
        // The daily page.
        doc("PNORMAL", "btnFAHUO", 1102, QStringLiteral("发货单"), "TfrmSaleBill", 110210),
        doc("PNORMAL", "btnSHOUKUAN", 1104, QStringLiteral("销售收款单"), "TfrmSaleShoukuan", 110410),
        tab("PNORMAL", "btnYSDZD", 1105, QStringLiteral("销售对账单"), "TfrmSaleStateMent", 110510),
        tab("PNORMAL", "btnQUERYSTOCK", 1307, QStringLiteral("存货查询"), "Tfrmquerystock", 130710),
        doc("PNORMAL", "btnJINHUO", 1202, QStringLiteral("进货单"), "TfrmProcureBill", 120210),
        doc("PNORMAL", "btnFUKUAN", 1204, QStringLiteral("采购付款单"), "TfrmProcureFukuan", 120410),
        tab("PNORMAL", "btnYFDZD", 1205, QStringLiteral("采购对账单"), "TfrmProcureStateMent", 120510),
        fwd("PNORMAL", "btnQUERYFAHUO_2", 4101, QStringLiteral("发货单查询"), "btnQUERYFAHUO"),
        fwd("PNORMAL", "btnQUERYJINHUO_2", 4102, QStringLiteral("进货单查询"), "btnQUERYJINHUO"),
        fwd("PNORMAL", "btnQUERYDINGHUO_2", 4106, QStringLiteral("订货单查询"), "btnQUERYDINGHUO"),
        fwd("PNORMAL", "btnQUERYSHOUKUAN_2", 4103, QStringLiteral("收款单查询"), "btnQUERYSHOUKUAN"),
        fwd("PNORMAL", "btnQUERYFUKUAN_2", 4104, QStringLiteral("付款单查询"), "btnQUERYFUKUAN"),
        // Value-added functions.
        doc("PVIP", "btnDINGHUO", 1101, QStringLiteral("客户订货单"), "TfrmOrderBill", 110110),
        tab("PVIP", "btnHUIYUAN", 1700, QStringLiteral("客户积分管理"), "TfrmMemberManagement", 170010),
        tab("PVIP", "btnSMS", 1800, QStringLiteral("短信群发"), "TfrmSMS", 180010),
        modal("PVIP", "btnWEIXIN", 1900, QStringLiteral("微信通知"), "TfrmWX_MANAGEMENT", 190010),
        fwd("PVIP", "btnCSFAHUOJINDU", 4404, QStringLiteral("客户发货进度"), "btnRPT4404"),
        // Funds.
        doc("PZIJIN", "btnSHOURUDAN", 1600, QStringLiteral("记收入"), "TfrmShouRuDan", 160010,
            QStringLiteral("用于记录现金类的其他收入，譬如利息收入、投资收入（非货款）")),
        doc("PZIJIN", "btnZHICHUDAN", 1601, QStringLiteral("记支出"), "TfrmZhiChuDan", 160110,
            QStringLiteral("用于记录费用支出、报销等")),
        fwd("PZIJIN", "btnSZMANGMENT", 4105, QStringLiteral("收支单查询"), "btnQUERYSHOUZHI"),
        fwd("PZIJIN", "btn4303", 4301, QStringLiteral("资金账户统计"), "btnRPT4303"),
        fwd("PZIJIN", "btn4304", 4302, QStringLiteral("收支项目统计"), "btnRPT4304"),
        fwd("PZIJIN", "btn4402", 4402, QStringLiteral("资金流水统计"), "btnRPT4402"),
        // Business analysis: four columns.
        inColumn(tab("PREPORT", "btnQUERYFAHUO", 4101, QStringLiteral("发货单查询"), "Tfrmfahuobillmanagement", 410110), query),
        inColumn(tab("PREPORT", "btnQUERYJINHUO", 4102, QStringLiteral("进货单查询"), "Tfrmjinhuobillmanagement", 410210), query),
        inColumn(tab("PREPORT", "btnQUERYSHOUKUAN", 4103, QStringLiteral("收款单查询"), "Tfrmshoukuanmanagement", 410310), query),
        inColumn(tab("PREPORT", "btnQUERYFUKUAN", 4104, QStringLiteral("付款单查询"), "Tfrmfukuanmanagement", 410410), query),
        inColumn(tab("PREPORT", "btnQUERYSHOUZHI", 4105, QStringLiteral("收支单查询"), "Tfrmshouzhimanagement", 410510), query),
        inColumn(tab("PREPORT", "btnQUERYDINGHUO", 4106, QStringLiteral("订货单查询"), "Tfrmorderbillmanagement", 410610), query),
        inColumn(tab("PREPORT", "btnRPT4201", 4201, QStringLiteral("销售统计报表"), "TfrmRPT_4201", 420110), logistics),
        inColumn(tab("PREPORT", "btnRPT4202", 4202, QStringLiteral("销售月度报表"), "TfrmRPT_4202", 420210), logistics),
        inColumn(tab("PREPORT", "btnRPT4203", 4203, QStringLiteral("进货统计报表"), "TfrmRPT_4203", 420310), logistics),
        inColumn(tab("PREPORT", "btnRPT4204", 4204, QStringLiteral("进货月度报表"), "TfrmRPT_4204", 420410), logistics),
        inColumn(tab("PREPORT", "btnRPT4205", 4205, QStringLiteral("订货统计报表"), "TfrmRPT_4205", 420510), logistics),
        inColumn(tab("PREPORT", "btnRPT4301", 4301, QStringLiteral("应收账款统计表"), "TfrmRPT_4301", 430110), funds),
        inColumn(tab("PREPORT", "btnRPT4302", 4302, QStringLiteral("应付账款统计表"), "TfrmRPT_4302", 430210), funds),
        inColumn(tab("PREPORT", "btnRPT4303", 4303, QStringLiteral("账户余额统计表"), "TfrmRPT_4303", 430310), funds),
        inColumn(tab("PREPORT", "btnRPT4304", 4304, QStringLiteral("收支项目统计表"), "TfrmRPT_4304", 430410), funds),
        inColumn(tab("PREPORT", "btnRPT4401", 4401, QStringLiteral("商品收发统计表"), "TfrmRPT_4401", 440110), analysis),
        inColumn(tab("PREPORT", "btnRPT4402", 4402, QStringLiteral("资金流水统计表"), "TfrmRPT_4402", 440210), analysis),
        inColumn(tab("PREPORT", "btnRPT4403", 4403, QStringLiteral("销售利润分析表"), "TfrmRPT_4403", 440310), analysis),
        inColumn(tab("PREPORT", "btnRPT4404", 4404, QStringLiteral("订单发货进度表"), "TfrmRPT_4404", 440410), analysis),
        inColumn(tab("PREPORT", "btnRPT4405", 4405, QStringLiteral("销售综合分析表"), "TfrmRPT_4405", 440510), analysis),
        // System administration.
        tab("PSYSTEM", "btnProduct", 1000, QStringLiteral("商品资料"), "TfrmProduct", 100010),
        tab("PSYSTEM", "btnCustomer", 1003, QStringLiteral("商户资料"), "TfrmCustomer", 100310),
        tab("PSYSTEM", "btnLinker", 1005, QStringLiteral("职员资料"), "TfrmLinker", 100510),
        modal("PSYSTEM", "btnB4", 1015, QStringLiteral("权限管理"), "TfrmUser", 0),
        tab("PSYSTEM", "btnOperationRecord", 1017, QStringLiteral("操作日志"), "TfrmOperationRecord", 0),
        fwd("PSYSTEM", "btnSYSSETTING", 1019, QStringLiteral("系统设置"), "NSYSSETTING"),
        modal("PSYSTEM", "btnNIANJIE", 1015, QStringLiteral("帐套结转"), "TfrmJIEZHUAN", 0),
        tab("PSYSTEM", "btnTEMPSHOW", 2000, QStringLiteral("显示设计"), "TfrmSHOW_TEMPLATE_DESIGN", 200010,
            QStringLiteral("编辑界面模板GRID++REPORT")),
    };
}

} // namespace

// Built on the first call; the references and pointers handed out refer to this one list.
const QList<ModuleButton> &ModuleButtons()
{
    static const QList<ModuleButton> buttons = buildButtons();
    return buttons;
}

const QList<GroupButton> &GroupButtons()
{
    // Each group's fourth field names the panel that ModuleButton entries give in their panel
    // field, such as "PNORMAL".
    static const QList<GroupButton> groups = {
        {QStringLiteral("btnNORMAL"), 11, QStringLiteral("日常管理"), QStringLiteral("PNORMAL"), 4, 3},
        {QStringLiteral("btnREPORT"), 12, QStringLiteral("经营分析"), QStringLiteral("PREPORT"), 5, 3},
        {QStringLiteral("btnVIP"), 13, QStringLiteral("增值功能"), QStringLiteral("PVIP"), 3, 2},
        {QStringLiteral("btnZIJIN"), 14, QStringLiteral("资金管理"), QStringLiteral("PZIJIN"), 3, 2},
        {QStringLiteral("btnSYSTEM"), 16, QStringLiteral("系统管理"), QStringLiteral("PSYSTEM"), 4, 2},
    };
    return groups;
}

// The first entry with that button name, or null.
const ModuleButton *FindModuleButton(const QString &button)
{
    for (const ModuleButton &b : ModuleButtons())
        if (b.button == button)
            return &b;
    return nullptr;
}

const GroupButton *FindGroupButton(const QString &button)
{
    for (const GroupButton &g : GroupButtons())
        if (g.button == button)
            return &g;
    return nullptr;
}

// Forward entries are skipped, so "TfrmRPT_4402" finds "btnRPT4402" rather than the forward
// "btn4402".
const ModuleButton *FindModuleButtonForWindow(const QString &windowClass)
{
    for (const ModuleButton &b : ModuleButtons())
        if (b.how != OpenHow::Forward && b.window == windowClass)
            return &b;
    return nullptr;
}

bool RegisterModuleWindowForTag(int tag, WindowFactory factory)
{
    QString window;
    // Entries without a window, which includes every forward entry, are ignored. Tag 4101
    // therefore resolves to "Tfrmfahuobillmanagement" alone, even though the forward
    // "btnQUERYFAHUO_2" shares it.
    for (const ModuleButton &b : ModuleButtons()) {
        if (b.tag != tag || b.window.isEmpty())
            continue;
        if (!window.isEmpty() && window != b.window)
            return false;   // two windows share the Tag
        window = b.window;
    }
    // No entry with a window carries this tag: nothing is registered.
    if (window.isEmpty())
        return false;
    RegisterModuleWindow(window, std::move(factory));
    return true;
}

// Each area registers its own windows in turn.
void RegisterBuiltInModuleWindows()
{
    RegisterShellWindows();
    RegisterMasterDataWindows();
    RegisterSalesWindows();
    RegisterPurchasingWindows();
    RegisterFinanceWindows();
    RegisterReportWindows();
    RegisterCrmWindows();
}

void EnsureBuiltInModuleWindows()
{
    static bool done = false;
    if (done)
        return;
    // The flag is set before registration runs, so a nested call made during it returns at once.
    done = true;
    RegisterBuiltInModuleWindows();
}

} // namespace tavrin::shell
