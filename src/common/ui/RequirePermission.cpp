/*
 * Asks the permission service for a refusal text; when one comes back, it is shown in an
 * information box and the action is refused.
 */
#include "common/ui/RequirePermission.h"

#include "common/Messages.h"
#include "common/uniPermission.h"
#include "platform/UiSeam.h"

namespace tavrin {

bool RequirePermission(int permissionId, bool save)
{
    const QString refusal = PermissionRefusal(permissionId);
    // An empty refusal means the user holds the right.
    if (refusal.isEmpty())
        return true;
    ui::information(msg::caption(), save ? msg::saveRefusalText(refusal) : refusal);
    return false;
}

} // namespace tavrin
