/*
 * Tests how ReadManifestSignature splits a page into the signed text, the installer digest and the
 * signature. It also tests how ParseTrustedKeys turns a key setting into byte keys, and checks
 * that adding the two signature lines changes nothing that ParseManifest and PickMirror report. In
 * every accepted case the page closes with one sha256= line holding 64 upper-case hexadecimal
 * digits, then one sig= line holding 128 such digits, each ended by CR LF. The signed text is
 * everything before the sig= line.
 */
#include "manifest/manifest_signature.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/utf8_text.h"
#include "manifest/update_manifest.h"

namespace kelvane {
namespace {

// The site0 address holds its own "sha256=1". The test still expects 64 A's as the digest, so the
// digest is taken from the closing line and not from the first match in the text.
const std::wstring kBody = L"count=0\r\nsite0=r,http://m/bk270.exe?sha256=1\r\nmd5=0123\r\nver=2.70:02700000\r\n";
const std::wstring kSha256Line = L"sha256=" + std::wstring(64, L'A') + L"\r\n";
// The line is 4 + 128 + 2 = 134 characters long, which is why the last row of the second test cuts
// it at 132 to remove only the CR LF.
const std::wstring kSignatureLine = L"sig=" + std::wstring(128, L'B') + L"\r\n";

TEST(ManifestSignature, IsTheLastLineWithTheDigestLineJustBeforeIt) {
    const std::wstring text = kBody + kSha256Line + kSignatureLine;
    const ManifestSignature read = ReadManifestSignature(text);
    ASSERT_EQ(read.form, SignatureForm::Present);
    EXPECT_EQ(read.signedText, kBody + kSha256Line);  // up to and including the CR LF before "sig="
    EXPECT_EQ(read.sha256, std::wstring(64, L'A'));
    EXPECT_EQ(read.signature, std::wstring(128, L'B'));
}

// Absent covers only pages where no sig= or sha256= key starts a line, even if the key text
// appears inside another line. Once a key line is present, any departure from the exact closing
// pair is Malformed rather than Absent.
TEST(ManifestSignature, AnythingElseIsAbsentOrMalformed) {
    // Lower-case digits and a 126-digit value are both refused. The signature must therefore be
    // exactly 128 upper-case hexadecimal digits.
    const std::wstring lowerSignature = L"sig=" + std::wstring(128, L'b') + L"\r\n";
    const std::wstring shortSignature = L"sig=" + std::wstring(126, L'B') + L"\r\n";
    const struct {
        const char* name;
        std::wstring text;
        SignatureForm form;
    } cases[] = {
        {"unsigned", kBody, SignatureForm::Absent},
        {"keys inside other lines only", kBody + L"readme=http://x/?sig=1\r\n", SignatureForm::Absent},
        {"a trailing empty line", kBody + kSha256Line + kSignatureLine + L"\r\n", SignatureForm::Malformed},
        {"the signature line moved up", kBody + kSignatureLine + kSha256Line, SignatureForm::Malformed},
        {"a line between them", kBody + kSha256Line + L"b2md5=1\r\n" + kSignatureLine, SignatureForm::Malformed},
        {"two signature lines", kBody + kSha256Line + kSignatureLine + kSignatureLine, SignatureForm::Malformed},
        // An extra key line before the final pair: the last lines alone look signed.
        {"an extra signature line before the pair", kBody + kSignatureLine + kSha256Line + kSignatureLine,
         SignatureForm::Malformed},
        {"an extra digest line before the pair", kBody + kSha256Line + kSha256Line + kSignatureLine, SignatureForm::Malformed},
        {"no digest line", kBody + kSignatureLine, SignatureForm::Malformed},
        {"only a digest line", kBody + kSha256Line, SignatureForm::Malformed},
        {"lower case", kBody + kSha256Line + lowerSignature, SignatureForm::Malformed},
        {"cut short", kBody + kSha256Line + shortSignature, SignatureForm::Malformed},
        {"no line end at the end", kBody + kSha256Line + kSignatureLine.substr(0, 132), SignatureForm::Malformed},
    };
    for (const auto& row : cases) EXPECT_EQ(ReadManifestSignature(row.text).form, row.form) << row.name;
}

// Each key is 128 hexadecimal digits read as 64 bytes. "11" becomes byte 0x11 and the closing "0A"
// becomes byte 63. Blanks and line breaks around an entry are dropped, and an empty or blank
// setting gives no keys.
TEST(ManifestSignature, TrustedKeysAreHexadecimalPointsSeparatedByCommas) {
    const std::wstring first(128, L'1'), second = std::wstring(126, L'F') + L"0A";
    EXPECT_TRUE(ParseTrustedKeys(L"").empty());
    EXPECT_TRUE(ParseTrustedKeys(L"  ").empty());
    const auto keys = ParseTrustedKeys(L" " + first + L" ,\n" + second + L" ");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0][0], 0x11);
    EXPECT_EQ(keys[1][63], 0x0A);
    // The refused settings are 126 digits, 130 digits, lower-case digits, and an empty entry
    // between two commas.
    for (const std::wstring& bad : {first.substr(2), first + L"00", std::wstring(128, L'f'), first + L",,"})
        EXPECT_THROW(ParseTrustedKeys(bad), std::invalid_argument) << ToUtf8(bad);
}

// Plug-ins that know no signature read a signed page as the unsigned one, field by field.
TEST(ManifestSignature, LeavesEveryFieldOfTheOlderReadingAsItIs) {
    const std::wstring unsigned_ =
        L"count=1\r\nsite0=http://a/,http://a/bk270.exe\r\nsite1=http://b/,http://b/bk270.exe\r\n"
        L"readme=http://r/\r\nmd5=00112233445566778899AABBCCDDEEFF\r\nver=2.70:02700000\r\n"
        L"b2md5=FFEEDDCCBBAA99887766554433221100\r\nkelvanever=1012\r\n";
    const std::wstring signed_ = unsigned_ + kSha256Line + kSignatureLine;
    // With count=1, draw 0 picks mirror 0 and draw 0xFFFFFFFF picks mirror 1, so both site lines
    // are compared.
    for (const uint32_t draw : {0u, 0xFFFFFFFFu}) {
        UpdateManifest fromUnsigned, fromSigned;
        ChosenMirror unsignedMirror, signedMirror;
        ParseManifest(unsigned_, fromUnsigned);
        ParseManifest(signed_, fromSigned);
        EXPECT_TRUE(PickMirror(unsigned_, fromUnsigned.Count, draw, unsignedMirror));
        EXPECT_TRUE(PickMirror(signed_, fromSigned.Count, draw, signedMirror));
        EXPECT_EQ(fromSigned.VerDef, fromUnsigned.VerDef);
        EXPECT_EQ(fromSigned.MD5Def, fromUnsigned.MD5Def);
        EXPECT_EQ(fromSigned.B2MD5Def, fromUnsigned.B2MD5Def);
        EXPECT_EQ(signedMirror.B2EXERef, unsignedMirror.B2EXERef);
        EXPECT_EQ(signedMirror.B2EXEURL, unsignedMirror.B2EXEURL);
        EXPECT_EQ(signedMirror.B2EXEName, unsignedMirror.B2EXEName);
        EXPECT_EQ(fromSigned.Count, fromUnsigned.Count);
        EXPECT_EQ(fromSigned.ReadmeURL, fromUnsigned.ReadmeURL);
        EXPECT_EQ(fromSigned.VerDisplay, fromUnsigned.VerDisplay);
        EXPECT_EQ(fromSigned.KelvaneVer, fromUnsigned.KelvaneVer);
    }
}

}  // namespace
}  // namespace kelvane
