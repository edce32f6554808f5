/*
 * Points values() at the innermost live ScopedOverride's own copy, or at the built-in values when
 * none exists.
 */
#include "buildconfig.h"

namespace buildconfig {

namespace {
const Values* overridden = nullptr;
}

const Values& values()
{
    return overridden ? *overridden : builtIn();
}

ScopedOverride::ScopedOverride(const Values& replacement)
    : previous(overridden)
    , replacement(replacement)
{
    overridden = &this->replacement;
}

ScopedOverride::~ScopedOverride()
{
    // Brings back the enclosing override, so overrides must end innermost first.
    overridden = previous;
}

} // namespace buildconfig
