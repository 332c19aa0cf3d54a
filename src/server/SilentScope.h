#pragma once
// The flag that holds a step's data calls once the server left one of them unanswered: below the
// call pattern (CallPattern.h), which asks it before each data call, and the data-server wrappers
// (uniComDataSrv.h), whose callers set it.
namespace tavrin {

// While it lives, the calling thread's data calls fail at once without reaching the server (rows
// read ahead are still served): the server has just left a call of the step unanswered, and each
// further call of that step would only wait as long again. Scopes nest.
class SilentServerScope {
public:
    explicit SilentServerScope(bool silent = true);
    ~SilentServerScope();
    SilentServerScope(const SilentServerScope &) = delete;
    SilentServerScope &operator=(const SilentServerScope &) = delete;
    static bool active();

private:
    bool m_on;
};

// True while the calling thread's data calls fail at once (a SilentServerScope lives on it).
bool dataCallsHeld();

} // namespace tavrin
