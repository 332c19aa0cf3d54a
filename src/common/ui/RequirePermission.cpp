#include "common/ui/RequirePermission.h"

#include "common/Messages.h"
#include "common/uniPermission.h"
#include "platform/UiSeam.h"

namespace tavrin {

bool RequirePermission(int permissionId)
{
    const QString refusal = PermissionRefusal(permissionId);
    if (refusal.isEmpty())
        return true;
    ui::information(msg::caption(), refusal);
    return false;
}

} // namespace tavrin
