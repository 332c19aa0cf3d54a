/*
 * Keeps a per-thread count of live silent scopes, and data calls are held while it is above zero.
 */
#include "server/SilentScope.h"

namespace tavrin {

namespace {
thread_local int t_silentScopes = 0;
}

SilentServerScope::SilentServerScope(bool silent) : m_on(silent)
{
    if (m_on)
        ++t_silentScopes;
}

SilentServerScope::~SilentServerScope()
{
    if (m_on)
        --t_silentScopes;
}

bool SilentServerScope::active() { return t_silentScopes > 0; }

bool dataCallsHeld() { return SilentServerScope::active(); }

} // namespace tavrin
