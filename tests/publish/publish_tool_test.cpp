#include <string>

#include "tests/publish/publish_tool_fixture.h"

namespace kelvane::publish_test {
namespace {

TEST_F(PublishToolTest, MakeThenInspectRoundTrips) {
    const ToolRun made =
        Publish(Make("--mirror http://ref0/,http://m0.example/files/bk270.exe --mirror ,http://m1.example/bk270.exe"));
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun inspected = Publish("inspect " + (dir / "kelvane.html").string());
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_EQ(inspected.out,
              "count=1\n"
              "readme=http://example.org/readme.html\n"
              "md5=900150983CD24FB0D6963F7D28E17F72\n"
              "ver.display=2.70\n"
              "ver.number=02700000\n"
              "b2md5=D41D8CD98F00B204E9800998ECF8427E\n"
              "kelvanever=" +
                  ownPluginVersion +
                  "\n"
                  "site0.referer=http://ref0/\n"
                  "site0.url=http://m0.example/files/bk270.exe\n"
                  "site0.name=bk270.exe\n"
                  "site1.referer=\n"
                  "site1.url=http://m1.example/bk270.exe\n"
                  "site1.name=bk270.exe\n");

    // Another key, chosen at both ends, reads the same; the built-in one then reads junk.
    ASSERT_EQ(Publish(Make("--mirror r,http://m/bk270.exe", "--key 3")).status, 0);
    EXPECT_NE(Publish("inspect " + (dir / "kelvane.html").string() + " --key 3").out.find("ver.number=02700000\n"),
              std::string::npos);
}

TEST_F(PublishToolTest, InspectReadsAThirdPartyPageAsThePlugInWould) {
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
              "site12.name=\n");
}

TEST_F(PublishToolTest, InspectSaysWhereThePlugInWouldStop) {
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
    EXPECT_EQ(Publish("inspect " + (dir / "page.html").string()).status, 0);
}

TEST_F(PublishToolTest, MakeRefusesAPageThatWouldReadBackDifferently) {
    const char* refused[] = {
        "--mirror r,http://m.example/get?ver=1/bk270.exe",  // "ver=" inside a mirror line comes first
        "--mirror r,http://m.example/Kelvane.ini",          // not a file the plug-in may save
        "--mirror r,http://m.example/",                     // no file name at all
        "--mirror \" r\",http://m.example/bk270.exe",       // a blank the reader trims
        "--mirror r,http://m.example/bk270.exe --kelvane-ver x",
    };
    for (const char* mirrors : refused) {
        fs::remove(dir / "kelvane.html");
        const ToolRun run = Publish(Make(mirrors));
        EXPECT_EQ(run.status, 1) << mirrors;
        EXPECT_FALSE(run.err.empty()) << mirrors;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html")) << mirrors;
    }
}

TEST_F(PublishToolTest, MakeRefusesValuesThePlugInOrTheUpdaterWouldRefuse) {
    const struct {
        const char* readme;
        const char* host;
        const char* mirror;
        const char* named;  // in the message
    } cases[] = {
        {"http://x/", "--host-digest 'X\" \"Y'", "r,http://m/bk270.exe", "X\" \"Y"},
        {"http://x/", "--host-digest d41d8cd98f00b204e9800998ecf8427e", "r,http://m/bk270.exe",
         "d41d8cd98f00b204e9800998ecf8427e"},
        {"http://x/", "--host-digest D41D8CD98F00B204E9800998ECF8427", "r,http://m/bk270.exe", "D41D8CD98F00B204E9800998ECF8427"},
        {"http://x/", "", "r,http://m/setup.exe", "\"http://m/setup.exe\" ends in a file name that does not begin with \"bk\""},
        {"http://x/", "", "r,http://m/Bk270.exe", "http://m/Bk270.exe"},
        {"http://x/", "", "r,http://m/bk.tar.gz", "http://m/bk.tar.gz"},
        {"http://x/", "", "r,http://m/bk270.msi", "\"http://m/bk270.msi\" ends in a file name that does not end in \".exe\""},
        {"http://x/", "", "r,http://m/bk270.exe?mirror=2", "http://m/bk270.exe?mirror=2"},
        {"file:///C:/Windows/System32/calc.exe", "", "r,http://m/bk270.exe", "file:///C:/Windows/System32/calc.exe"},
        {"'http://x/a b'", "", "r,http://m/bk270.exe", "http://x/a b"},
        {"'http://x/\"'", "", "r,http://m/bk270.exe", "http://x/\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        fs::remove(dir / "kelvane.html");
        readme = c.readme;
        host = *c.host ? c.host : "--host-exe " + (dir / "B2.exe").string();
        const ToolRun run = Publish(Make(std::string("--mirror ") + c.mirror));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
    }
}

TEST_F(PublishToolTest, InspectKeepsItsOutputBoundedOnAHostilePage) {
    // Thousands of mirror keys share one line, each value running to its end.
    std::string line;
    for (int n = 0; n < 5000; ++n) line += "site" + std::to_string(n) + "=";
    WriteThirdPartyPage("page.html",
                        "count=99999\nmd5=" + std::string(3000, 'A') + "\n" + line + "r,http://m/bk270.exe\nver=2.70:02700000\n");

    const ToolRun run = Publish("inspect " + (dir / "page.html").string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.out.size(), 1000000u);
    EXPECT_NE(run.out.find("md5=" + std::string(2048, 'A') + " [cut: 3000 characters in all]\n"), std::string::npos);
    EXPECT_NE(run.out.find("site99.url=http://m/bk270.exe\nsite99.name=bk270.exe\nmirrors.not-listed=4900\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::publish_test
