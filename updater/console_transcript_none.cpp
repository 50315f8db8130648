// The delivered updater's console keeps no transcript.
#include "updater/console.h"

namespace kelvane {

void KeepTranscriptLine(std::string_view) {}

}  // namespace kelvane
