// The environment the installer starts with. Installers unpack helper libraries into their temp
// folder and load them with the rights they run with: the user's temp folder is open to every
// program of the user, so the installer gets one inside the protected folder instead.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The environment block (entries "NAME=value", each ended by a null character, the block by one
// more) without its TEMP and TMP, in any letter case, and with the two at its end naming
// tempFolder; every other entry stays as it is, in its order.
std::wstring WithTempFolder(std::wstring_view environmentBlock, const std::wstring& tempFolder);

}  // namespace kelvane
