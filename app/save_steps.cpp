/*
 * Lets a test hook make any save step fail: the hook's nonzero code becomes errno and the step
 * returns false.
 */
#include "app/save_steps.h"

#include <cerrno>

namespace lumra {

namespace {

SaveStepHook g_hook = nullptr;

}  // namespace

void set_save_step_hook(SaveStepHook hook) { g_hook = hook; }

bool save_step(SaveStep step)
{
    const int failure = g_hook ? g_hook(step) : 0;
    if (failure == 0) return true;
    errno = failure;
    return false;
}

}  // namespace lumra
