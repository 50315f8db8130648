// The mistakes a publisher's trial met, each as one row: the command, its exit status, what it
// says and what it leaves on disk.
#include <functional>
#include <regex>
#include <string>

#include "tests/publish/publish_tool_fixture.h"

namespace kelvane::publish_test {
namespace {

// PublishMistakes prepares the folder that every test here reads. It holds four keys, a real, a
// forged and an expired delegation, three pages signed three ways, two links, an encrypted key and
// a file that is not the installer, so that each mistake starts from one known state.
class PublishMistakes : public PublishToolTest {
protected:
    // The order matters here: the keys must exist before delegate runs, and next.txt must exist
    // before expired.txt is derived from it. forged.txt must also be written before the loop signs
    // forged.html with it.
    void SetUp() override {
        PublishToolTest::SetUp();
        // Only daily and offline keep Keygen's result, which is what inspect takes as
        // --public-key; next.pem and stranger.pem are needed only as key files to sign with.
        daily = Keygen("daily.pem");
        offline = Keygen("offline.pem");
        Keygen("next.pem");
        Keygen("stranger.pem");
        // keys is the comma-separated list form of --public-key, with daily first and offline
        // second. That order is why the delegation test expects the offline key to be reported as
        // "key 2 of 2".
        keys = daily + "," + offline;
        // The offline key vouches for next.pem in next.txt. This is the real delegation that the
        // lost-key test uses, and that the "another key's delegation" row wrongly gives with
        // daily.pem.
        ASSERT_EQ(
            Publish("delegate --sign " + Path("offline.pem") + " --to " + Path("next.pem") + " --out " + Path("next.txt")).status,
            0);
        // stranger.pem is in neither public-key list, so forged.txt and the page signed with it
        // carry a delegation that no trusted key signed.
        ASSERT_EQ(
            Publish("delegate --sign " + Path("stranger.pem") + " --to " + Path("next.pem") + " --out " + Path("forged.txt"))
                .status,
            0);
        // The same delegation said to have ended in 2020; make looks at its expiry before anything else.
        Write("expired.txt", std::regex_replace(Read("next.txt"), std::regex(",20[0-9-]+T"), ",2020-01-31T"));
        // Each pair's second part is the page's signing options. "--unsigned" is wrapped in
        // std::string so that all three braced pairs have the same pair<const char*, std::string>
        // type that the first one deduces.
        for (const auto& [page, signing] :
             {std::pair{"kelvane.html", "--sign " + Path("daily.pem")},
              {"unsigned.html", std::string("--unsigned")},
              {"forged.html", "--sign " + Path("next.pem") + " --delegation " + Path("forged.txt")}}) {
            // out is the fixture's page name; the Make call on the next line writes the page to
            // it.
            out = page;
            ASSERT_EQ(Publish(Make(mirror, signing)).status, 0);
        }
        // new.html is the page that a row's make writes. NewPageOnly expects it to appear on
        // success, and the row loop deletes it after each row.
        out = "new.html";
        // served.html is a relative link to kelvane.html, used by the rows that write through a
        // link. dangling.html points at a name that is never created.
        fs::create_symlink("kelvane.html", dir / "served.html");
        fs::create_symlink("gone.html", dir / "dangling.html");
        // The P-256 key is encrypted under a pass phrase, so any tool that loads it has to ask for
        // one. The row that runs without a terminal relies on this.
        ASSERT_EQ(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -aes-256-cbc -pass pass:secret -out " +
                      Path("encrypted.pem"))
                      .status,
                  0);
        // other.exe differs from the installer in content and has no version resource. It serves
        // both as a foreign installer for inspect and as a --host-exe without a FileVersion.
        Write("other.exe", "not the installer");
    }

    // With builds the full make command with the extra options and then replaces every match of
    // pattern. For example, With("--ver-number [0-9]+", "--ver-number 0", sign) keeps everything
    // Make produced except that one value.
    std::string With(const std::string& pattern, const std::string& replacement, const std::string& extra) {
        return std::regex_replace(Make(mirror, extra), std::regex(pattern), replacement);
    }

    const std::string mirror = "--mirror ,http://m.example/bk270.exe";
    // daily and offline hold the public halves that Keygen returned; keys joins them in that
    // order.
    std::string daily, offline, keys;
};

using Files = std::map<std::string, std::string>;

// What a row leaves: the folder as it was, or as it was with changes the row names.
void Unchanged(const Files& before, const Files& after) { EXPECT_EQ(after, before); }
// A row that succeeds must add new.html and change nothing else. Erasing it from the before copy
// works whether or not it was there, while erase on after returns 0 when no page was written,
// which fails the check.
void NewPageOnly(const Files& before, const Files& after) {
    Files expected = before;
    expected.erase("new.html");
    Files actual = after;
    EXPECT_TRUE(actual.erase("new.html")) << "no page";
    EXPECT_EQ(actual, expected);
}
// Folder shows a link as "-> target", so the first check proves served.html is still a link to
// kelvane.html. The second proves the target's contents were rewritten, and the rest of the folder
// must be unchanged.
void LinkKeptTargetRenewed(const Files& before, const Files& after) {
    EXPECT_EQ(after.at("served.html"), "-> kelvane.html");
    EXPECT_NE(after.at("kelvane.html"), before.at("kelvane.html"));
    Files expected = before, actual = after;
    expected.erase("kelvane.html");
    actual.erase("kelvane.html");
    EXPECT_EQ(actual, expected);
}

// Every row runs one command from the same starting folder and is judged three ways: its exit
// status, a substring of standard error, and its left function comparing the folder before and
// after.
TEST_F(PublishMistakes, EachEndsWithItsStatusAMessageNamingTheFixAndTheFilesItSays) {
    const std::string sign = "--sign " + Path("daily.pem");
    const std::string signNext = "--sign " + Path("next.pem");
    const struct {
        const char* mistake;
        std::string command;
        int status;
        std::string said;  // in standard error
        // left receives Folder() taken before the run and after it, and applies one of Unchanged,
        // NewPageOnly or LinkKeptTargetRenewed.
        std::function<void(const Files&, const Files&)> left;
    } rows[] = {
        // Version numbers that would stop every update, or send every user after a newer plug-in.
        {"--ver-number of three digits", With("--ver-number [0-9]+", "--ver-number 270", sign), 1,
         "--ver-number: '270' is not a version number: the four parts of the host's version in two digits each", Unchanged},
        {"--ver-number 0", With("--ver-number [0-9]+", "--ver-number 0", sign), 1, "--ver-number: '0' is not a version number",
         Unchanged},
        {"--ver-number 00000000", With("--ver-number [0-9]+", "--ver-number 00000000", sign), 1,
         "--ver-number: '00000000' is not a version number", Unchanged},
        {"--ver-number 99999999 for a 2.70 host", With("--ver-number [0-9]+", "--ver-number 99999999", sign), 1,
         "--ver-number 99999999 disagrees with --host-exe " + Path("B2.exe") +
             ", whose FileVersion is 02700000: give --ver-number 02700000",
         Unchanged},
        {"--ver-number of the old host", With("--ver-number [0-9]+", "--ver-number 02650300", sign), 1,
         "whose FileVersion is 02700000", Unchanged},
        {"--host-exe without a version resource", With("--host-exe [^ ]+", "--host-exe " + Path("other.exe"), sign), 0,
         "warning: --host-exe " + Path("other.exe") + " has no FileVersion in a version resource", NewPageOnly},
        {"--kelvane-ver tenfold", With("--kelvane-ver [0-9]+", "--kelvane-ver 10120", sign), 1,
         "--kelvane-ver: '10120' is not a plug-in version number: four digits", Unchanged},
        {"--kelvane-ver above the tool's plug-in", With("--kelvane-ver [0-9]+", "--kelvane-ver " + newerPluginVersion, sign), 0,
         "warning: --kelvane-ver " + newerPluginVersion + " is above this tool's plug-in version " + ownPluginVersion,
         NewPageOnly},
        // A forgotten --sign.
        {"no --sign", With("--unsigned", "", ""), 1,
         "--sign is missing: releases built with keys (KELVANE_TRUSTED_KEYS) refuse an unsigned page. Give --sign KEYFILE, "
         "or --unsigned for a release built without keys",
         Unchanged},
        {"--sign and --unsigned", Make(mirror, sign + " --unsigned"), 1, "--sign and --unsigned contradict each other",
         Unchanged},
        // Delegations that no plug-in would take.
        {"another key's delegation", Make(mirror, sign + " --delegation " + Path("next.txt")), 1,
         "--delegation vouches for the key ", Unchanged},
        {"a delegation for another product", Make(mirror, signNext + " --product b2-beta --delegation " + Path("next.txt")), 1,
         "--delegation is for the product b2-release, the page for b2-beta: plug-ins would refuse it", Unchanged},
        {"an expired delegation", Make(mirror, signNext + " --delegation " + Path("expired.txt")), 1,
         "--delegation expired on 2020-01-31T", Unchanged},
        {"a delegation file of something else", Make(mirror, signNext + " --delegation " + Path("bk270.exe")), 1,
         "--delegation \"" + Path("bk270.exe") + "\" holds no delegation line", Unchanged},
        {"a forged delegation inspected", "inspect " + Path("forged.html") + " --public-key " + keys, 1,
         "the page's delegation was signed by none of --public-key's keys", Unchanged},
        // A page reached through a link.
        {"make through a link", With("--out [^ ]+", "--out " + Path("served.html"), sign), 0, "", LinkKeptTargetRenewed},
        {"resign through a link", "resign " + Path("served.html") + " " + sign, 0, "", LinkKeptTargetRenewed},
        {"a link to nothing", With("--out [^ ]+", "--out " + Path("dangling.html"), sign), 1,
         "is a link to \"gone.html\", which does not exist", Unchanged},
        // Messages that name the fix.
        {"inspect with the wrong --public-key", "inspect " + Path("kelvane.html") + " --public-key " + offline, 1,
         "the signature verifies with none of --public-key's keys: give --public-key the release's KELVANE_TRUSTED_KEYS",
         Unchanged},
        {"resign an unsigned page", "resign " + Path("unsigned.html") + " " + sign, 1,
         "is unsigned: resign renews only a signed page. Make it signed with make --sign KEYFILE", Unchanged},
        {"an encrypted key without a terminal", "resign " + Path("kelvane.html") + " --sign " + Path("encrypted.pem"), 1,
         "--sign " + Path("encrypted.pem") + " is encrypted: its pass phrase is asked on a terminal", Unchanged},
        {"an installer that is not there", std::regex_replace(Make(mirror, sign), std::regex("bk270\\.exe"), "bk271.exe"), 1,
         "--installer: cannot open " + Path("bk271.exe"), Unchanged},
        {"a page into a folder that is not there", With("--out [^ ]+", "--out " + Path("gone/kelvane.html"), sign), 1,
         "cannot write the page \"" + Path("gone/kelvane.html") + "\"", Unchanged},
        {"make with options missing", "make --out " + Path("new.html") + " " + sign, 1,
         "missing: --installer, --mirror, --ver-display, --ver-number, --readme, --kelvane-ver", Unchanged},
        // An installer checked against its page.
        {"another installer", "inspect " + Path("kelvane.html") + " --installer " + Path("other.exe"), 1,
         Path("other.exe") + " has the md5 ", Unchanged},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE adds the row's mistake to any failure message, because the rows otherwise
        // share one line of code.
        SCOPED_TRACE(row.mistake);
        const Files before = Folder();
        // Without a terminal, as a script or a scheduled job runs it.
        const ToolRun run = Run("setsid " + std::string(KELVANE_PUBLISH_TOOL) + " " + row.command + " </dev/null");
        EXPECT_EQ(run.status, row.status) << run.err;
        // An empty said is found at position 0 of any output, so rows whose said is "" check only
        // the status and the files.
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        row.left(before, Folder());
        // Removing new.html returns the folder to its SetUp state for the next row;
        // std::filesystem::remove just returns false when the file is absent.
        fs::remove(dir / "new.html");
    }
}

TEST_F(PublishMistakes, InspectTellsTheInstallerOfThePageFromAnother) {
    // With the page's own installer, both digests are reported as matches and the status is 0.
    const ToolRun same = Publish("inspect " + Path("kelvane.html") + " --installer " + Path("bk270.exe"));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(same.out.ends_with("installer.md5=matches\ninstaller.sha256=matches\n")) << same.out;

    // A different file makes both digests differ and the status 1, and standard error quotes the
    // MD5 the page names.
    const ToolRun other = Publish("inspect " + Path("kelvane.html") + " --installer " + Path("other.exe"));
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(other.out.ends_with("installer.md5=differs\ninstaller.sha256=differs\n")) << other.out;
    EXPECT_NE(other.err.find("the page names 900150983CD24FB0D6963F7D28E17F72: it is not the installer of this page"),
              std::string::npos)
        << other.err;

    // An unsigned page names only an MD5, and says so.
    const ToolRun unsignedPage = Publish("inspect " + Path("unsigned.html") + " --installer " + Path("bk270.exe"));
    // An unsigned page still passes with status 0, but only the md5 line is printed and a warning
    // says so.
    EXPECT_EQ(unsignedPage.status, 0) << unsignedPage.err;
    EXPECT_TRUE(unsignedPage.out.ends_with("installer.md5=matches\n")) << unsignedPage.out;
    EXPECT_NE(unsignedPage.err.find("only its MD5 was compared"), std::string::npos);
}

// The lost-key routine: the offline key signs one delegation; the new key's pages, made and
// re-signed, are then taken by every release that trusts the old pair.
TEST_F(PublishMistakes, ADelegatedKeysPagesAreVouchedForByTheOfflineKey) {
    // out names the page Make writes, so this page is signed by the delegated key next.pem and
    // carries next.txt.
    out = "next.html";
    const ToolRun made = Publish(Make(mirror, "--sign " + Path("next.pem") + " --delegation " + Path("next.txt")));
    ASSERT_EQ(made.status, 0) << made.err;
    // The 16 characters at offset 11 of next.txt are expected to be the start of the delegated key
    // as inspect prints it. "key 2 of 2" is offline's place in keys, and "until 20" matches the
    // expiry without fixing a date.
    const std::string vouched = "signed-by=delegated key " + Read("next.txt").substr(11, 16) + "... vouched for by key 2 of 2, " +
                                offline.substr(0, 16) + "... until 20";
    // Both public keys are given, so inspect can check the page's signature through the delegation
    // made by the second key.
    const ToolRun inspected = Inspect("next.html", keys);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("\ndelegation=key " + Read("next.txt").substr(11, 16) + "..., product b2-release, until 20"),
              std::string::npos)
        << inspected.out;
    EXPECT_NE(inspected.out.find("\nsignature=valid\n" + vouched), std::string::npos) << inspected.out;

    // Re-signed, the page keeps the delegation of its key; a page of the daily key drops none it has not.
    ASSERT_EQ(Publish("resign " + Path("next.html") + " --sign " + Path("next.pem")).status, 0);
    EXPECT_NE(Inspect("next.html", keys).out.find(vouched), std::string::npos);
    // Without the offline key among the keys, the delegation is worth nothing.
    EXPECT_EQ(Inspect("next.html", daily).status, 1);
}

}  // namespace
}  // namespace kelvane::publish_test
