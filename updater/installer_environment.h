// The environment the installer starts with. Installers unpack helper libraries into their temp
// folder and load them with the rights they run with: the user's temp folder is open to every
// program of the user, so the installer gets one inside the protected folder instead.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The environment block (entries "NAME=value", each ended by a null character, the block by one
// more) with TEMP and TMP naming tempFolder in place of any TEMP and TMP it had, in any letter
// case; every other entry stays as it is. The entries come back in the order Windows requires of
// a block: by name, each character compared by its upper-case form (ASCII letters folded), a name
// before the longer names it begins. The drive entries ("=C:=C:\...") thus come first.
std::wstring WithTempFolder(std::wstring_view environmentBlock, const std::wstring& tempFolder);

}  // namespace kelvane
