#pragma once
// Work that one thread starts and another runs, bound to the starter's session: the session is
// copied where the work is made (on the window thread: the globals as the logins left them) and
// the running thread holds that copy (SessionCopy) while the work runs. So its data calls, and the
// rights and user name read through CurrentSession(), stay those of the moment it started, however
// a login in place or the settings window change the window thread's session meanwhile.
//
//   pool.start(InStartersSession([job] { ... data calls ... }));
//
// Parameters the work needs (SMS account, customer id, ...) are captured as values beside it, never
// read from the globals on the running thread. The work holds the data module while it runs
// (DataModuleUse): the program's end waits for it, and work that starts after that end does nothing.
#include "server/Session.h"
#include "server/uniData.h"

#include <type_traits>
#include <utility>

namespace tavrin {

template <class F>
auto InStartersSession(F work)
{
    return [session = CurrentSession(), work = std::move(work)](auto &&...args) mutable -> decltype(auto) {
        using Result = decltype(work(std::forward<decltype(args)>(args)...));
        const SessionCopy copy(session);
        // The data module stays while the work runs; work that starts once the program ends it
        // does nothing (its result: a default one).
        const DataModuleUse module;
        if (module.ending()) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        return work(std::forward<decltype(args)>(args)...);
    };
}

} // namespace tavrin
