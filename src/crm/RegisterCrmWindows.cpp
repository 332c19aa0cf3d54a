// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "crm/RegisterCrmWindows.h"

#include "common/ui/WindowRegistry.h"
#include "crm/uniMemberManagement.h"
#include "crm/uniSMS.h"
#include "crm/uniWX_MANAGEMENT.h"

namespace tavrin {

void RegisterCrmWindows()
{
    // uniSMS: "增值服务 - 短信群发", the SMS send history with the bulk send, balance, contacts and templates
    RegisterModuleWindow(QStringLiteral("TfrmSMS"), WindowFactoryOf<TfrmSMS>());
    // uniWX_MANAGEMENT: "微信通知管理", the home window of the WeChat notices and their master switch
    RegisterModuleWindow(QStringLiteral("TfrmWX_MANAGEMENT"), WindowFactoryOf<TfrmWX_MANAGEMENT>());
    // uniMemberManagement: "客户（会员）积分管理", the members with their points and levels
    RegisterModuleWindow(QStringLiteral("TfrmMemberManagement"), WindowFactoryOf<TfrmMemberManagement>());
}

} // namespace tavrin
