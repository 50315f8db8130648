// kelvane-publish: writes the manifest page of a release and shows what the plug-in reads from one.
//
//   kelvane-publish make --out PAGE --installer FILE --mirror REFERER,URL [--mirror REFERER,URL ...]
//                        --ver-display TEXT --ver-number NUMBER --readme URL
//                        (--host-exe FILE | --host-digest DIGEST) --kelvane-ver NUMBER [--key N]
//   kelvane-publish inspect PAGE [--key N]
//
// Mirrors are numbered in the order given. The digests are computed from the files; the key
// defaults to the one built into the plug-in.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/errors.h"
#include "tools/manifest_inspection.h"
#include "tools/publish_digest.h"

namespace {

using kelvane::publish::Release;

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;

    std::optional<std::string> One(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        if (it->second.size() != 1) throw std::runtime_error("--" + name + " is given more than once");
        return it->second.front();
    }
    std::string Required(const std::string& name) const {
        if (auto value = One(name)) return *value;
        throw std::runtime_error("--" + name + " is missing");
    }
};

Arguments ReadArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--")) {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            arguments.options[arg.substr(2)].push_back(argv[++i]);
        } else {
            arguments.positional.push_back(arg);
        }
    }
    return arguments;
}

int KeyOf(const Arguments& arguments) {
    const auto text = arguments.One("key");
    if (!text) return kelvane::settings::kScramblerKey;
    if (text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '9') throw std::runtime_error("--key must be one digit");
    return (*text)[0] - '0';
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

int Make(const Arguments& arguments) {
    Release release;
    const auto mirrors = arguments.options.find("mirror");
    if (mirrors == arguments.options.end()) throw std::runtime_error("--mirror is missing");
    for (const std::string& mirror : mirrors->second) {
        const size_t comma = mirror.find(',');
        if (comma == std::string::npos) throw std::runtime_error("--mirror needs REFERER,URL: " + mirror);
        release.mirrors.push_back({mirror.substr(0, comma), mirror.substr(comma + 1)});
    }
    release.installerDigest = kelvane::publish::DigestOfFile(arguments.Required("installer"));
    release.versionDisplay = arguments.Required("ver-display");
    release.versionNumber = arguments.Required("ver-number");
    release.readmeUrl = arguments.Required("readme");
    const auto hostExe = arguments.One("host-exe");
    const auto hostDigest = arguments.One("host-digest");
    if (hostExe.has_value() == hostDigest.has_value())
        throw std::runtime_error("give either --host-exe or --host-digest");
    release.hostDigest = hostExe ? kelvane::publish::DigestOfFile(*hostExe) : *hostDigest;
    release.pluginVersion = arguments.Required("kelvane-ver");

    const std::string page = kelvane::publish::MakeManifestPage(release, KeyOf(arguments));
    const std::filesystem::path out = arguments.Required("out");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file.write(page.data(), static_cast<std::streamsize>(page.size())) || !file.flush())
        throw std::runtime_error("cannot write " + out.string());
    return 0;
}

int Inspect(const Arguments& arguments) {
    if (arguments.positional.size() != 1) throw std::runtime_error("inspect needs one PAGE");
    const auto fields = kelvane::publish::InspectManifestPage(ReadFile(arguments.positional[0]), KeyOf(arguments));
    std::cout << kelvane::publish::FormatFields(fields) << std::flush;
    return 0;
}

int Usage() {
    std::cerr << "usage: kelvane-publish make --out PAGE --installer FILE --mirror REFERER,URL... --ver-display TEXT\n"
                 "         --ver-number NUMBER --readme URL (--host-exe FILE | --host-digest DIGEST)\n"
                 "         --kelvane-ver NUMBER [--key N]\n"
                 "       kelvane-publish inspect PAGE [--key N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        const Arguments arguments = ReadArguments(argc, argv);
        if (command == "make") return Make(arguments);
        if (command == "inspect") return Inspect(arguments);
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "kelvane-publish: " << e.what() << "\n";
        return 1;
    }
}
