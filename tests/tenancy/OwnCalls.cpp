// This program opens no window: every data call it makes on the window thread is its own (the
// calls of the services and wrappers it tests).
#include "support/FixtureCalls.h"

namespace owncalls {
const tavrin::test::FixtureCalls kProgramCalls;
}
