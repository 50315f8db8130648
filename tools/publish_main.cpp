// kelvane-publish: makes and shows the publisher's signing keys, lets the offline key vouch for a
// new one, writes the manifest page of a release, signs an existing page again, and shows what
// the plug-in reads from a page. `kelvane-publish --help` and `kelvane-publish COMMAND --help`
// say what each command takes (tools/command_table.cpp).
//
// No command writes over a file it did not make: keygen and delegate refuse any existing path,
// make and resign replace only a page this tool wrote (through a link, the page it points to).
// Mirrors are numbered in the order given. The digests are computed from the files; the scrambler
// key defaults to the one built into the plug-in. Only the Linux build signs, makes and reads keys
// and checks signatures.
#include <iostream>
#include <stdexcept>
#include <string>

#include "tools/command_table.h"

namespace {

using namespace kelvane::publish;

int Run(const std::string& name, const Arguments& arguments) {
    const Command* command = FindCommand(name);
    if (!command) {
        std::cerr << "kelvane-publish: no command " << name << "\n" << UsageOf("");
        return 2;
    }
    if (arguments.Has("help")) {
        std::cout << UsageOf(name) << std::flush;
        return 0;
    }
    arguments.Expect(command->name, command->operand, command->options);
    return command->run(arguments);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << UsageOf("");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << UsageOf("") << std::flush;
        return 0;
    }
    try {
        return Run(command, ReadArguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "kelvane-publish: " << e.what() << "\n";
        return 1;
    }
}
