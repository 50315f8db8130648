/*
 * Runs the built publishing tool through the shell in the fixture's folder and checks its exit
 * status and the exact text it prints. A test either builds a page with make, through the
 * fixture's Make, which fills in the installer, host, version and readme options from fixture
 * fields, or writes one by hand with WriteThirdPartyPage. It then reads the page back with
 * inspect. Status 0 is success, 1 a refused input or unreadable page, and 2 an unknown command.
 * Tests that loop over cases set fixture fields such as readme, host or installer before each
 * Make, so those values carry over to later calls.
 */
#include <regex>
#include <string>

#include "common/latin1.h"
#include "tests/publish/publish_tool_fixture.h"

namespace kelvane::publish_test {
namespace {

TEST_F(PublishToolTest, MakeThenInspectRoundTrips) {
    // The first mirror has a referer before its comma and the second an empty one; inspect lists
    // them as site0 and site1 and takes each name from the URL's last segment.
    const ToolRun made =
        Publish(Make("--mirror http://ref0/,http://m0.example/files/bk270.exe --mirror ,http://m1.example/bk270.exe"));
    ASSERT_EQ(made.status, 0) << made.err;
    // Make appends --unsigned because extra names neither --sign nor --unsigned, so the tool warns
    // on standard error yet still exits 0.
    EXPECT_NE(made.err.find("is unsigned, as --unsigned says: only releases built without keys take it"), std::string::npos)
        << made.err;
    // With no --public-key, inspect still succeeds; it reports signature=absent and says unsigned
    // on standard error.
    const ToolRun inspected = Publish("inspect " + (dir / "kelvane.html").string());
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.err.find("unsigned"), std::string::npos) << inspected.err;
    // md5 is the digest of the installer file; b2md5 is computed here with md5sum and upper-cased,
    // so it matches whatever ProgramWithFileVersion wrote to B2.exe.
    EXPECT_EQ(inspected.out,
              "count=1\n"
              "readme=http://example.org/readme.html\n"
              "md5=900150983CD24FB0D6963F7D28E17F72\n"
              "ver.display=2.70\n"
              "ver.number=02700000\n"
              "b2md5=" +
                  Md5Of("B2.exe") +
                  "\n"
                  "kelvanever=" +
                  ownPluginVersion +
                  "\n"
                  "site0.referer=http://ref0/\n"
                  "site0.url=http://m0.example/files/bk270.exe\n"
                  "site0.name=bk270.exe\n"
                  "site1.referer=\n"
                  "site1.url=http://m1.example/bk270.exe\n"
                  "site1.name=bk270.exe\n"
                  "signature=absent\n");

    // Another key, chosen at both ends, reads the same; the built-in one then reads junk.
    ASSERT_EQ(Publish(Make("--mirror http://r.example/,http://m/bk270.exe", "--key 3")).status, 0);
    // This make wrote to the same out path, so inspect reads the page scrambled with key 3 and
    // must be given the same key to decode it.
    EXPECT_NE(Publish("inspect " + (dir / "kelvane.html").string() + " --key 3").out.find("ver.number=02700000\n"),
              std::string::npos);
}

TEST_F(PublishToolTest, InspectReadsAThirdPartyPageAsThePlugInWould) {
    // The lines are out of order, include keys past the count and a zero-padded index, and put
    // b2md5 before md5.
    WriteThirdPartyPage("page.html",
                        "count=12\n"
                        "site11=r11,http://a/bk11.exe\n"
                        "site1=http://a/bk1.exe\n"
                        "site01=zero,http://a/bk01.exe\n"
                        "b2md5=BBBB\n"
                        "md5=AAAA\n"
                        "ver= 2.70 beta : 02700000 \n"
                        "site12=r,http://a/CON\n"
                        "site13=r,http://a/bk13.exe\n");
    const ToolRun run = Publish("inspect " + (dir / "page.html").string());
    EXPECT_EQ(run.status, 0) << run.err;
    // md5=BBBB shows a key is matched as text wherever it first appears, here inside b2md5=BBBB.
    // site01 and site13 are left out, site12 keeps an empty name because CON is not a saveable
    // file, the ver line is trimmed on both sides of the colon, and absent readme and kelvanever
    // read as empty and 0.
    EXPECT_EQ(run.out,
              "count=12\n"
              "readme=\n"
              "md5=BBBB\n"
              "ver.display=2.70 beta\n"
              "ver.number=02700000\n"
              "b2md5=BBBB\n"
              "kelvanever=0\n"
              "site1.referer=\n"
              "site1.url=http://a/bk1.exe\n"
              "site1.name=bk1.exe\n"
              "site11.referer=r11\n"
              "site11.url=http://a/bk11.exe\n"
              "site11.name=bk11.exe\n"
              "site12.referer=r\n"
              "site12.url=http://a/CON\n"
              "site12.name=\n"
              "signature=absent\n");
}

TEST_F(PublishToolTest, InspectSaysWhereThePlugInWouldStop) {
    // Each manifest must make inspect exit 1, and standard error must name the field where reading
    // stopped.
    const struct {
        std::string manifest;
        const char* reason;
    } cases[] = {
        {"count=two\nver=1:2\n", "count="},
        {"ver=1:2\nkelvanever=1.013\n", "kelvanever="},
        {"ver=2.70:0270a\n", "ver="},
        {"ver=2.70\nkelvanever=" + ownPluginVersion + "\n", "ver="},  // no number part at all
        {"count=0\n", "ver="},                                        // no "ver=" line
    };
    for (const auto& c : cases) {
        WriteThirdPartyPage("page.html", c.manifest);
        const ToolRun run = Publish("inspect " + (dir / "page.html").string());
        EXPECT_EQ(run.status, 1) << c.manifest;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.manifest << run.err;
    }
    // A newer plug-in: the plug-in stops before the host version.
    WriteThirdPartyPage("page.html", "ver=junk\nkelvanever=" + newerPluginVersion + "\n");
    // ver=junk would fail on its own; it passes only because a newer kelvanever ends reading
    // first.
    EXPECT_EQ(Publish("inspect " + (dir / "page.html").string()).status, 0);
}

TEST_F(PublishToolTest, MakeRefusesAPageThatWouldReadBackDifferently) {
    const char* refused[] = {
        "--mirror http://r.example/,http://m.example/get?ver=1/bk270.exe",  // "ver=" inside a mirror line comes first
        "--mirror http://r.example/,http://m.example/Kelvane.ini",          // not a file the plug-in may save
        "--mirror http://r.example/,http://m.example/",                     // no file name at all
        "--mirror \" r\",http://m.example/bk270.exe",                       // a blank the reader trims
        "--mirror http://r.example/,http://m.example/bk270.exe --kelvane-ver x",
    };
    for (const char* mirrors : refused) {
        // The page from the previous case is removed, so the exists check below sees only what
        // this run wrote.
        fs::remove(dir / "kelvane.html");
        const ToolRun run = Publish(Make(mirrors));
        EXPECT_EQ(run.status, 1) << mirrors;
        EXPECT_FALSE(run.err.empty()) << mirrors;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html")) << mirrors;
    }
}

TEST_F(PublishToolTest, MakeRefusesValuesThePlugInOrTheUpdaterWouldRefuse) {
    // Each case is refused by make with status 1 and no page written. The message must quote the
    // offending value: a host digest with quotes, in lower case, or one character short; an
    // installer name other than bk…exe in exact case; a query string; a non-http readme; or a
    // readme holding a blank or a quote.
    const struct {
        const char* readme;
        const char* host;
        const char* mirror;
        const char* named;  // in the message
    } cases[] = {
        {"http://x/", "--host-digest 'X\" \"Y'", "http://r.example/,http://m/bk270.exe", "X\" \"Y"},
        {"http://x/", "--host-digest d41d8cd98f00b204e9800998ecf8427e", "http://r.example/,http://m/bk270.exe",
         "d41d8cd98f00b204e9800998ecf8427e"},
        {"http://x/", "--host-digest D41D8CD98F00B204E9800998ECF8427", "http://r.example/,http://m/bk270.exe",
         "D41D8CD98F00B204E9800998ECF8427"},
        {"http://x/", "", "http://r.example/,http://m/setup.exe", "http://m/setup.exe"},
        {"http://x/", "", "http://r.example/,http://m/Bk270.exe", "http://m/Bk270.exe"},
        {"http://x/", "", "http://r.example/,http://m/bk.tar.gz", "http://m/bk.tar.gz"},
        {"http://x/", "", "http://r.example/,http://m/bk270.msi", "http://m/bk270.msi"},
        {"http://x/", "", "http://r.example/,http://m/bk270.exe?mirror=2", "http://m/bk270.exe?mirror=2"},
        {"file:///C:/Windows/System32/calc.exe", "", "http://r.example/,http://m/bk270.exe",
         "file:///C:/Windows/System32/calc.exe"},
        {"'http://x/a b'", "", "http://r.example/,http://m/bk270.exe", "http://x/a b"},
        {"'http://x/\"'", "", "http://r.example/,http://m/bk270.exe", "http://x/\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        fs::remove(dir / "kelvane.html");
        readme = c.readme;
        // An empty host in a case restores the fixture's default --host-exe, so cases that test
        // only the mirror or the readme get a valid host.
        host = *c.host ? c.host : "--host-exe " + (dir / "B2.exe").string();
        const ToolRun run = Publish(Make(std::string("--mirror ") + c.mirror));
        EXPECT_EQ(run.status, 1);
        // The shell strips the single quotes around a readme, so the message is expected to name
        // the value without them.
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
    }
}

TEST_F(PublishToolTest, InspectKeepsItsOutputBoundedOnAHostilePage) {
    // Thousands of mirror keys share one line, each value running to its end.
    std::string line;
    // This builds site0=site1=…site4999= on one line, so every key's value runs on to the line's
    // end, which is the one real mirror.
    for (int n = 0; n < 5000; ++n) line += "site" + std::to_string(n) + "=";
    WriteThirdPartyPage("page.html", "count=99999\nmd5=" + std::string(3000, 'A') + "\n" + line +
                                         "http://r.example/,http://m/bk270.exe\nver=2.70:02700000\n");

    const ToolRun run = Publish("inspect " + (dir / "page.html").string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.out.size(), 1000000u);
    // A value longer than 2048 characters is cut to its first 2048 and followed by the total
    // length.
    EXPECT_NE(run.out.find("md5=" + std::string(2048, 'A') + " [cut: 3000 characters in all]\n"), std::string::npos);
    // Only site0 through site99 are listed despite count=99999; the other 4900 keys are reported
    // as one count.
    EXPECT_NE(run.out.find("site99.url=http://m/bk270.exe\nsite99.name=bk270.exe\nmirrors.not-listed=4900\n"), std::string::npos);
}

TEST_F(PublishToolTest, EachMirrorIsOneAddressServingTheInstallersName) {
    const struct {
        std::string mirrors;
        const char* said;
    } refused[] = {
        {"--mirror http://r.example/,http://m/bk270.exe,http://r2.example/,http://n/bk270.exe", "holds 3 commas"},
        {"--mirror http://m/bk270.exe", "holds 0 commas"},
        {"--mirror http://r.example/,htp://m/bk270.exe", "no http:// or https:// address with a host"},
        {"--mirror http://r.example/,m.example/bk270.exe", "no http:// or https:// address with a host"},
        {"--mirror http://r.example/,", "no http:// or https:// address with a host"},
        {"--mirror http://r.example/,http:///bk270.exe", "no http:// or https:// address with a host"},
        {"--mirror r,http://m/bk270.exe", "a referer that is neither empty nor an http:// or https:// address"},
        {"--mirror 'http://r.example/, http://m/bk270.exe'", "holds a blank"},
        {"--mirror 'http://r.example/,http://m/bk 270.exe'", "holds a blank"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.mirrors);
        const ToolRun run = Publish(Make(c.mirrors));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("repeat the option: --mirror REFERER,URL1 --mirror REFERER,URL2"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
    }

    // Mirrors that serve another file than the installer, or a name the updater does not run.
    Write("Setup-2.70.exe", "abc");
    const struct {
        std::string installerName;
        std::string mirrors;
        const char* said;
    } misnamed[] = {
        {"bk270.exe", "--mirror ,http://m/bk271.exe", "\"http://m/bk271.exe\" does not end in \"/bk270.exe\", the --installer"},
        {"bk270.exe", "--mirror ,http://m/bk270.exe --mirror ,http://n/bk271.exe", "\"http://n/bk271.exe\" does not end in"},
        {"Setup-2.70.exe", "--mirror ,http://m/Setup-2.70.exe", "must begin with \"bk\" and end in \".exe\""},
    };
    for (const auto& c : misnamed) {
        SCOPED_TRACE(c.mirrors);
        // Each case replaces the installer, so the mirror's last path segment is compared against
        // that name.
        installer = c.installerName;
        const ToolRun run = Publish(Make(c.mirrors));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
    }

    // Resets the installer, because the last misnamed case left it set to Setup-2.70.exe.
    installer = "bk270.exe";
    for (const char* taken :
         {"--mirror ,http://m/bk270.exe",
          "--mirror https://r.example:8443/,HTTPS://user@m.example:8080/x/bk270.exe --mirror ,http://[::1]/bk270.exe"}) {
        const ToolRun run = Publish(Make(taken));
        EXPECT_EQ(run.status, 0) << taken << run.err;
    }
}

TEST_F(PublishToolTest, MessagesNameTheOptionAndTheFix) {
    const std::string plugin = NarrowLatin1(settings::kPluginVersionText);
    const std::string mirror = "--mirror ,http://m/bk270.exe";
    const struct {
        std::string arguments;
        std::string said;  // the whole of standard error
    } cases[] = {
        {std::regex_replace(Make(mirror), std::regex("--kelvane-ver [0-9]+"), "--kelvane-ver PLUGIN_VERSION"),
         "--kelvane-ver: 'PLUGIN_VERSION' is not a plug-in version number: four digits, the version's parts joined (the "
         "plug-in's version " +
             plugin + " is " + ownPluginVersion + ")"},
        {std::regex_replace(Make(mirror), std::regex("--ver-number [0-9]+"), "--ver-number 2.70"),
         "--ver-number: '2.70' is not a version number: the four parts of the host's version in two digits each, eight "
         "digits in all (2.70 is 2, 70, 0, 0: 02700000)"},
        {Make(mirror, "--key x"),
         "--key: 'x' is not one digit: it is the release's KELVANE_SCRAMBLER_KEY, 0 to 9 (this build's is " +
             std::to_string(settings::kScramblerKey) + ")"},
        {std::regex_replace(Make(mirror), std::regex("--ver-display [^ ]+"), "--ver-display 2.70:1"),
         "--ver-display: '2.70:1' must be the version as users see it, not empty and without a colon (2.70, say)"},
        {"make --out " + (dir / "kelvane.html").string() + " " + mirror,
         "missing: --installer, --ver-display, --ver-number, --readme, --kelvane-ver (kelvane-publish COMMAND --help lists "
         "what a command takes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kelvane-publish: " + c.said + "\n");
        EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
    }

    // A page read with another scrambler key, and a file with no hidden block at all.
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    // Wrapping modulo 10 keeps the key a single digit that always differs from the build's key,
    // for example 9 becomes 0.
    const int otherKey = (settings::kScramblerKey + 1) % 10;
    Write("plain.html", "<html><body>nothing hidden here</body></html>");
    // A wrong key and a page with no hidden block give the same failure and hint; only the plain
    // page also says no hidden block.
    for (const std::string& arguments : {"inspect " + (dir / "kelvane.html").string() + " --key " + std::to_string(otherKey),
                                         "inspect " + (dir / "plain.html").string()}) {
        const ToolRun run = Publish(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("the page holds no manifest"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Is --key right?"), std::string::npos) << run.err;
    }
    EXPECT_NE(Publish("inspect " + (dir / "plain.html").string()).err.find("no hidden block"), std::string::npos);
}

TEST_F(PublishToolTest, HelpPrintsEachCommandsUsage) {
    for (const std::string command : {"", "keygen", "pubkey", "make", "inspect", "resign", "check-key"}) {
        for (const std::string& arguments : {command + " --help", command + " --out x --help"}) {
            // With no command, the case with --out x is skipped, and only the top-level usage is
            // checked.
            if (command.empty() && arguments != " --help") continue;
            SCOPED_TRACE(arguments);
            const ToolRun run = Publish(arguments);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            // --help wins even after other options, and each usage line names its command.
            EXPECT_TRUE(run.out.starts_with("usage: kelvane-publish " + command)) << run.out;
        }
    }
    EXPECT_EQ(Publish("-h").status, 0);
    const ToolRun unknown = Publish("publish --help");
    // An unknown command exits 2, unlike refused input, which exits 1.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no command publish"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace kelvane::publish_test
