// The command line of kelvane-publish: "--name value" options, "--name" switches, operands, and
// the checks of the option values that every command shares, each refusal naming the option and
// what it takes.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::publish {

// Options that take no value.
inline constexpr std::string_view kSwitches[] = {"help", "accept-unsigned"};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // a switch given has one empty value

    bool Has(const std::string& name) const { return options.contains(name); }
    std::optional<std::string> One(const std::string& name) const;
    std::string Required(const std::string& name) const;
    // Refuses any other option, so that a misspelt --sign or --public-key never passes unnoticed.
    // operand: the name of the one argument the command takes besides options, or null for none.
    void Expect(const std::string& command, const char* operand, std::initializer_list<std::string_view> names) const;
};

// The arguments after the command's name.
Arguments ReadArguments(int argc, char** argv);

// --key: the scrambler digit, by default the build's own.
int ScramblerKeyOf(const Arguments& arguments);

// --expires-days: 1 to 3650, 180 when not given.
int ExpiryDaysOf(const Arguments& arguments);

// --kelvane-ver and --ver-number, checked as the plug-in reads them.
std::string PluginVersionOf(const Arguments& arguments);
std::string HostVersionNumberOf(const Arguments& arguments);

}  // namespace kelvane::publish
