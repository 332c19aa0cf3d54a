#pragma once
// A window's test of a right of the logged-in user before an action: the decision is the
// permission service's (PermissionRefusal, common/uniPermission.h); the window shows its refusal.
namespace tavrin {

// True when the user holds the right; otherwise shows why not (the refusal, or the read-failure
// text) in an information box captioned msg::caption() and gives false. save: the read failure is
// told as a save's (msg::saveRefusalText). On the window thread it is for a step whose call read
// the right ahead (RightReads with the step's other reads, WaitingCall.h): it reads nothing then; a
// press whose right is not read yet uses WhenPermittedWaiting.
bool RequirePermission(int permissionId, bool save = false);

} // namespace tavrin
