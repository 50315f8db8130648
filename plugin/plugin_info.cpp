/*
 * Fills the host's plug-in information record: the name, author, version and description are each
 * copied as zero-terminated char text at a fixed offset, and the description is first converted to
 * the Shift-JIS code page.
 */
#include "plugin/plugin_info.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "common/code_page_text.h"

namespace kelvane {
namespace {

// Only the author name is checked at compile time; the other texts rely on their fields being
// large enough.
static_assert(sizeof settings::kPluginAuthor <= kPluginInfoFieldSize,
              "the author name must fit its field with the terminating zero");

// Writes text.size() + 1 bytes with no length check, so the field must have room for the text and
// its zero.
void CopyWithTerminator(char* destination, std::string_view text) {
    std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = '\0';
}

}  // namespace

void FillPluginInfo(char* record) {
    if (!record) throw std::invalid_argument("the host gave no information record");
    CopyWithTerminator(record + kPluginNameOffset, kPluginName);
    CopyWithTerminator(record + kPluginAuthorOffset, settings::kPluginAuthor);
    CopyWithTerminator(record + kPluginVersionOffset, kPluginVersionText);
    CopyWithTerminator(record + kPluginDescriptionOffset, ToCodePage(kPluginDescription, kShiftJisCodePage));
}

}  // namespace kelvane
