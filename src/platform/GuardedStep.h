#pragma once
// What the calling thread's innermost guarded() call is doing ("Class::method"), null outside
// one: names the window step a diagnostic comes from.
namespace tavrin {

const char *GuardedStep();

} // namespace tavrin
