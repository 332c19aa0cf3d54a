#include "common/ui/RequirePermission.h"

#include "common/Messages.h"
#include "common/uniPermission.h"
#include "platform/UiSeam.h"

namespace tavrin {

bool RequirePermission(int permissionId, const QString &pressAction)
{
    const QString refusal = PermissionRefusal(permissionId);
    if (refusal.isEmpty())
        return true;
    ui::information(msg::caption(), pressAction.isEmpty() ? refusal : msg::pressRefusalText(refusal, pressAction));
    return false;
}

} // namespace tavrin
