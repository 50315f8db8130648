// The commands of kelvane-publish: each one's name, what runs it, the options and the operand it
// takes, and its usage as --help prints it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/publish_arguments.h"

namespace kelvane::publish {

struct Command {
    std::string_view name;
    int (*run)(const Arguments&);
    const char* operand;  // the one argument besides options, as a refusal names it; null for none
    std::span<const std::string_view> options;
    std::string_view usage;
};

// The command of that name, or null.
const Command* FindCommand(std::string_view name);

// The usage of the command, or of the whole tool for an empty or unknown name.
std::string UsageOf(std::string_view command);

}  // namespace kelvane::publish
