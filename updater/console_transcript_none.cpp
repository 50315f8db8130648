// The delivered updater's console keeps no transcript.
#include "console.h"

namespace kelvane {

void KeepTranscriptLine(std::string_view) {}

}  // namespace kelvane
