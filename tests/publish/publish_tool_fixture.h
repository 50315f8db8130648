// The publishing tool run as a publisher runs it, on real files in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "build_settings.h"
#include "common/base64.h"
#include "tests/publish/program_file.h"

namespace kelvane::publish_test {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class PublishToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kelvane-publish-test-" + std::to_string(::getpid()));
        host = "--host-exe " + (dir / "B2.exe").string();
        fs::create_directories(dir);
        Write("bk270.exe", "abc");                                // MD5 900150983CD24FB0D6963F7D28E17F72
        Write("B2.exe", ProgramWithFileVersion(u"2, 70, 0, 0"));  // the --ver-number the tests give
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& name, const std::string& content) { std::ofstream(dir / name, std::ios::binary) << content; }

    std::string Read(const std::string& name) {
        std::ifstream file(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // A command line of the shell, with its outputs.
    ToolRun Run(const std::string& command) {
        const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
        const int status = std::system((command + " >" + out + " 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("stdout"), Read("stderr")};
    }

    // The file's MD5 as the page writes it.
    std::string Md5Of(const std::string& name) {
        std::string digest = Run("md5sum " + (dir / name).string()).out.substr(0, 32);
        for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return digest;
    }

    ToolRun Publish(const std::string& arguments) { return Run(std::string(KELVANE_PUBLISH_TOOL) + " " + arguments); }

    std::string Path(const std::string& name) { return (dir / name).string(); }

    // A new key pair in the test's folder; its public key as keygen printed it.
    std::string Keygen(const std::string& name) {
        const ToolRun run = Publish("keygen --out " + Path(name));
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }

    ToolRun Inspect(const std::string& page, const std::string& publicKeys) {
        return Publish("inspect " + Path(page) + " --public-key " + publicKeys);
    }

    // The files of the test's folder, as names and contents, less the tool's captured output;
    // a link as "-> " and where it points.
    std::map<std::string, std::string> Folder() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink())
                files[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file() && name != "stdout" && name != "stderr")
                files[name] = Read(name);
        }
        return files;
    }

    // A page as a third party would write it: any tag case, its own line ends.
    void WriteThirdPartyPage(const std::string& name, const std::string& manifestText,
                             int key = kelvane::settings::kScramblerKey) {
        std::string block = kelvane::EncodeBase64(manifestText);
        for (char& c : block) c = static_cast<char>(c - key);
        Write(name, "<html><body>news\n<font color=\"#ffffff\">\n" + block + "\n</font></body></html>\n");
    }

    // Unsigned, as for a release built without keys, unless extra says --sign.
    std::string Make(const std::string& mirrors, const std::string& extra = "") {
        const bool signs = extra.find("--sign") != std::string::npos || extra.find("--unsigned") != std::string::npos;
        return "make --out " + (dir / out).string() + " --installer " + (dir / installer).string() + " " + mirrors +
               " --ver-display " + verDisplay + " --ver-number 02700000 --readme " + readme + " " + host + " --kelvane-ver " +
               ownPluginVersion + " " + extra + (signs ? "" : " --unsigned");
    }

    fs::path dir;
    // The version the tool's build counts the plug-in as: a page naming it announces no newer one.
    const std::string ownPluginVersion = std::to_string(kelvane::settings::kPluginVersionNumber);
    const std::string newerPluginVersion = std::to_string(kelvane::settings::kPluginVersionNumber + 1);
    // As the shell reads them.
    std::string readme = "http://example.org/readme.html";
    std::string verDisplay = "2.70";
    std::string host;
    std::string out = "kelvane.html";
    std::string installer = "bk270.exe";
};

}  // namespace kelvane::publish_test
