// The command line of kelvane-publish: "--name value" options, "--name" switches, operands, and
// the checks of the option values that every command shares, each refusal naming the option and
// what it takes.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::publish {

// Options that take no value.
inline constexpr std::string_view kSwitches[] = {"help", "accept-unsigned", "unsigned"};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // a switch given has one empty value

    bool Has(const std::string& name) const { return options.contains(name); }
    std::optional<std::string> One(const std::string& name) const;
    std::string Required(const std::string& name) const;
    // Throws naming every one of the options that is missing, so that one run lists them all.
    void RequireAll(std::initializer_list<std::string_view> names) const;
    // Refuses any option but these, and any number of operands but the command's: one when
    // operand names it (as the refusal says it), none when it is null.
    void Expect(std::string_view command, const char* operand, std::span<const std::string_view> names) const;
};

// The arguments after the command's name.
Arguments ReadArguments(int argc, char** argv);

// --key: the scrambler digit, by default the build's own.
int ScramblerKeyOf(const Arguments& arguments);

// --expires-days: 1 to 3650, the default when not given.
int ExpiryDaysOf(const Arguments& arguments, int defaultDays);

// --kelvane-ver: the plug-in's own form, four digits (1.0.1.2 is 1012).
std::string PluginVersionOf(const Arguments& arguments);
// --ver-number: a VersionNumber of the host, eight digits (2.70 is 02700000).
std::string HostVersionNumberOf(const Arguments& arguments);

}  // namespace kelvane::publish
