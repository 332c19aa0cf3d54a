// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "reports/RegisterReportWindows.h"

#include "common/ui/WindowRegistry.h"
#include "reports/uniRPT_4301.h"
#include "reports/uniRPT_4303.h"
#include "reports/uniRPT_4401.h"
#include "reports/uniRPT_4402.h"
#include "reports/uniRPT_4403.h"
#include "reports/uniRPT_4404.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"
#include "reports/uniTradeReport.h"

namespace tavrin {

void RegisterReportWindows()
{
    // uniSHOW_TEMPLATE_DESIGN: "界面显示设计", the administration of the display templates (module 2000)
    RegisterModuleWindow(QStringLiteral("TfrmSHOW_TEMPLATE_DESIGN"), WindowFactoryOf<TfrmSHOW_TEMPLATE_DESIGN>());
    // uniRPT_4301: "应收账款统计表", receivables per customer
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4301"), WindowFactoryOf<TfrmRPT_4301>());
    // uniRPT_4302 (in uniRPT_4301): "应付账款统计表", payables per supplier
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4302"), WindowFactoryOf<TfrmRPT_4302>());
    // uniRPT_4303: "账户余额统计表", balances per settlement account
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4303"), WindowFactoryOf<TfrmRPT_4303>());
    // uniRPT_4304 (in uniRPT_4303): "收支项目统计表", income and expense per item
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4304"), WindowFactoryOf<TfrmRPT_4304>());
    // uniRPT_4201 (in uniTradeReport): "销售统计分析", delivery notes by customer or product with a chart
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4201"), WindowFactoryOf<TfrmRPT_4201>());
    // uniRPT_4202 (in uniTradeReport): "销售月度报表", delivery-note lines by month
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4202"), WindowFactoryOf<TfrmRPT_4202>());
    // uniRPT_4203 (in uniTradeReport): "进货统计分析", purchase bills by supplier or product with a chart
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4203"), WindowFactoryOf<TfrmRPT_4203>());
    // uniRPT_4204 (in uniTradeReport): "进货月度报表", purchase-bill lines by month
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4204"), WindowFactoryOf<TfrmRPT_4204>());
    // uniRPT_4205 (in uniTradeReport): "客户订货统计分析", customer orders by customer or product with a chart
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4205"), WindowFactoryOf<TfrmRPT_4205>());
    // uniRPT_4401: "商品收发汇总表", each product's receipts and issues
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4401"), WindowFactoryOf<TfrmRPT_4401>());
    // uniRPT_4402: "资金流水汇总表", the fund flow of the settlement accounts
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4402"), WindowFactoryOf<TfrmRPT_4402>());
    // uniRPT_4403: "销售利润分析表", the sales profit analysis
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4403"), WindowFactoryOf<TfrmRPT_4403>());
    // uniRPT_4404: "客户订货发货进度表", how far customer orders are delivered
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4404"), WindowFactoryOf<TfrmRPT_4404>());
    // uniRPT_4405 (in uniTradeReport): "销售综合分析表", the sales summary
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4405"), WindowFactoryOf<TfrmRPT_4405>());
}

} // namespace tavrin
