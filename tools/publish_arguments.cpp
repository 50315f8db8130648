/*
 * Splits the arguments after the command's name into operands and a map from each option to every
 * value given for it. Lookups throw std::runtime_error with text that names the option. Expect is
 * run against a command's option list before the command starts. One, Required and the ...Of
 * checkers then read the values, and since each goes through One, each refuses an option given
 * twice.
 */
#include "tools/publish_arguments.h"

#include <algorithm>
#include <stdexcept>

#include "build_settings.h"
#include "common/integer_text.h"
#include "common/latin1.h"

namespace kelvane::publish {
namespace {

constexpr int kLongestExpiryDays = 3650;
constexpr size_t kPluginVersionDigits = 4;
constexpr size_t kHostVersionDigits = 8;

// A name in kSwitches takes no value, so the argument after it is read on its own.
bool IsSwitch(std::string_view name) {
    return std::find(std::begin(kSwitches), std::end(kSwitches), name) != std::end(kSwitches);
}

bool IsDecimalDigits(std::string_view text) {
    // Empty text is refused, so a blank value never counts as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void RefuseValue(const std::string& option, const std::string& value, const std::string& fault) {
    // For example, RefuseValue("key", "12", fault) throws "--key: '12' " followed by the fault.
    throw std::runtime_error("--" + option + ": '" + value + "' " + fault);
}

}  // namespace

std::optional<std::string> Arguments::One(const std::string& name) const {
    const auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    // A switch given twice holds two empty values and is refused here too. A switch given once
    // returns an empty string, not nothing.
    if (it->second.size() != 1) throw std::runtime_error("--" + name + " is given more than once: give it once");
    return it->second.front();
}

std::string Arguments::Required(const std::string& name) const {
    if (auto value = One(name)) return *value;
    throw std::runtime_error("--" + name + " is missing (kelvane-publish COMMAND --help lists what a command takes)");
}

void Arguments::RequireAll(std::initializer_list<std::string_view> names) const {
    std::string missing;
    for (const std::string_view name : names)
        if (!Has(std::string(name))) missing += (missing.empty() ? "--" : ", --") + std::string(name);
    if (!missing.empty())
        throw std::runtime_error("missing: " + missing + " (kelvane-publish COMMAND --help lists what a command takes)");
}

void Arguments::Expect(std::string_view commandName, const char* operand, std::span<const std::string_view> names) const {
    const std::string command(commandName);
    // std::map iterates in name order, so of several unknown options the alphabetically first is
    // reported, and unknown options are reported before any fault in the operands.
    for (const auto& option : options)
        if (std::find(names.begin(), names.end(), option.first) == names.end())
            throw std::runtime_error("--" + option.first + " is no option of " + command + " (kelvane-publish " + command +
                                     " --help lists them)");
    const size_t operands = operand ? 1 : 0;
    // With operand null, positional[0] is the first one too many; with an operand, positional[1]
    // is.
    if (positional.size() > operands) throw std::runtime_error(command + " does not take " + positional[operands]);
    if (positional.size() < operands) throw std::runtime_error(command + " needs " + operand);
}

Arguments ReadArguments(int argc, char** argv) {
    Arguments arguments;
    // Starts at 2: argv[0] is the program and argv[1] the command, which main reads itself.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a leading "--" marks an option, so "-h" here is an operand.
        if (!arg.starts_with("--")) {
            arguments.positional.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (IsSwitch(name)) {
            // The empty value makes Has true and makes One return "".
            arguments.options[name].emplace_back();
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
        // The next argument is taken as the value even when it begins with "--": "--ver-number
        // --help" gives the value "--help".
        arguments.options[name].push_back(argv[++i]);
    }
    return arguments;
}

int ScramblerKeyOf(const Arguments& arguments) {
    const auto text = arguments.One("key");
    if (!text) return settings::kScramblerKey;
    // Exactly one character from 0 to 9: "07" is refused.
    if (text->size() != 1 || !IsDecimalDigits(*text))
        RefuseValue("key", *text,
                    "is not one digit: it is the release's KELVANE_SCRAMBLER_KEY, 0 to 9 (this build's is " +
                        std::to_string(settings::kScramblerKey) + ")");
    // '7' - '0' gives 7.
    return (*text)[0] - '0';
}

int ExpiryDaysOf(const Arguments& arguments, int defaultDays) {
    const auto text = arguments.One("expires-days");
    if (!text) return defaultDays;
    // Digits are checked first, so "+5" or "-1" is refused whatever ParseInt32 would accept. "0"
    // then fails the lower bound.
    const auto days = IsDecimalDigits(*text) ? ParseInt32(std::string_view(*text)) : std::nullopt;
    if (!days || *days < 1 || *days > kLongestExpiryDays)
        RefuseValue("expires-days", *text,
                    "is not a whole number of days from 1 to " + std::to_string(kLongestExpiryDays) + " (" +
                        std::to_string(defaultDays) + " when not given)");
    return *days;
}

std::string PluginVersionOf(const Arguments& arguments) {
    const std::string text = arguments.Required("kelvane-ver");
    if (!IsDecimalDigits(text) || text.size() != kPluginVersionDigits)
        RefuseValue("kelvane-ver", text,
                    "is not a plug-in version number: four digits, the version's parts joined (the plug-in's version " +
                        NarrowLatin1(settings::kPluginVersionText) + " is " + std::to_string(settings::kPluginVersionNumber) +
                        ")");
    return text;
}

std::string HostVersionNumberOf(const Arguments& arguments) {
    const std::string text = arguments.Required("ver-number");
    // "02700000" passes. "2700000" (seven digits) is refused, and so is "00000000".
    if (!IsDecimalDigits(text) || text.size() != kHostVersionDigits || text == std::string(kHostVersionDigits, '0'))
        RefuseValue("ver-number", text,
                    "is not a version number: the four parts of the host's version in two digits each, eight digits "
                    "in all (2.70 is 2, 70, 0, 0: 02700000)");
    return text;
}

}  // namespace kelvane::publish
