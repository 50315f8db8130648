#include "plugin/entry/plugin_info.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "common/code_page_text.h"

namespace kelvane {
namespace {

// The description is the record's last field and has no limit of its own.
void CopyWithTerminator(char* destination, std::string_view text, std::size_t fieldSize = SIZE_MAX) {
    // The build refuses an author name that cannot fit; this keeps the host's memory safe regardless.
    if (text.size() >= fieldSize) throw std::length_error("an information field does not fit its 80 bytes");
    std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = '\0';
}

}  // namespace

void FillPluginInfo(char* record) {
    if (!record) throw std::invalid_argument("the host gave no information record");
    CopyWithTerminator(record + kPluginNameOffset, kPluginName, kPluginInfoFieldSize);
    CopyWithTerminator(record + kPluginAuthorOffset, ToCodePage(settings::kPluginAuthor, kShiftJisCodePage),
                       kPluginInfoFieldSize);
    CopyWithTerminator(record + kPluginVersionOffset, ToCodePage(settings::kPluginVersionText, kShiftJisCodePage),
                       kPluginInfoFieldSize);
    CopyWithTerminator(record + kPluginDescriptionOffset, ToCodePage(kPluginDescription, kShiftJisCodePage));
}

}  // namespace kelvane
