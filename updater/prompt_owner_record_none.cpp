// The delivered updater keeps no record of the prompt's owner.
#include "updater/prompt_owner.h"

namespace kelvane {

void KeepPromptOwner(HWND) {}

}  // namespace kelvane
