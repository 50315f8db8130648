/*
 * Tests DsaDialogRegistry against a registry key of the tests' own under HKEY_CURRENT_USER, with
 * the dialog replaced by a callback. The callback records each request and returns answer_. SetUp
 * deletes the key and registers the check-mark text and the Confirm dialog before every test, and
 * TearDown deletes the key again, so no test sees another's record. The static helpers read and
 * write the Confirm record directly, so a test can compare what is stored with what GetState
 * reports.
 */
#include "plugin/dialogs/dsa_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/errors.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

constexpr wchar_t kTestStore[] = L"Software\\KelvaneTests\\Dsa";

// Only DisplayableError is caught, so any other exception still fails the test. The marker "(no
// error)" separates a call that threw nothing from one that threw an empty message.
std::wstring ErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DisplayableError& e) {
        return e.message();
    }
    return L"(no error)";
}

// A registry with dialog 4 "Confirm" and kind 25 stored under a key of the tests' own, and a
// stand-in for the dialog that records what it was asked to show and gives a chosen answer.
class DsaDialogsTest : public ::testing::Test {
protected:
    // The callback runs only when a dialog is shown. By then shown_ and answer_, which are
    // declared before registry_, are already built.
    DsaDialogsTest()
        : registry_([this](const MessageDialogRequest& request) {
              shown_.push_back(request);
              return answer_;
          }) {}

    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestStore);
        registry_.RegisterCheckMarkText(kConfirmCheckMarkKind, std::wstring(kConfirmCheckMarkText));
        registry_.RegisterDialog(kConfirmDialogId, L"Confirm", L"MessageDlg confirmation", {HKEY_CURRENT_USER, kTestStore},
                                 kConfirmCheckMarkKind);
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestStore); }

    static std::wstring RecordPath() { return std::wstring(kTestStore) + L"\\Confirm"; }

    static bool RecordExists() {
        UniqueRegKey key;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, RecordPath().c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }

    // The return status is ignored. The value starts at 0xFFFF, which no test expects, rather than
    // at 0 or 1.
    static DWORD RecordDword(const wchar_t* name) {
        DWORD value = 0xFFFF, size = sizeof value;
        ::RegGetValueW(HKEY_CURRENT_USER, RecordPath().c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    }

    // ASSERT_EQ needs a void function. A failed create returns from this helper only, and the test
    // goes on.
    static void SetRecordValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        UniqueRegKey key;
        ASSERT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, RecordPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
        ::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
    }

    int Prompt() {
        return registry_.ShowDialog(
            kConfirmDialogId,
            {DialogType::Confirmation, L"インストールを行いますか？", {kYesButton, kNoButton}, IDYES, IDNO, {}});
    }

    MessageDialogAnswer answer_;
    std::vector<MessageDialogRequest> shown_;
    DsaDialogRegistry registry_;
};

TEST_F(DsaDialogsTest, NoRecordReadsFalseAndZero) {
    const DsaState state = registry_.GetState(kConfirmDialogId);
    EXPECT_FALSE(state.dontShow);
    EXPECT_EQ(state.lastResult, 0);
    // Reading state for a dialog with no record creates no key.
    EXPECT_FALSE(RecordExists());
}

TEST_F(DsaDialogsTest, ATickedNoIsRememberedAndAnsweredWithoutShowingUntilCleared) {
    answer_ = {IDNO, true};
    EXPECT_EQ(Prompt(), IDNO);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].checkBoxCaption, L"今後このVerでは通知しない.");
    EXPECT_EQ(shown_[0].text, L"インストールを行いますか？");
    // The ticked answer is stored as DSA_State 1 and LastResult 7 (the value of IDNO), with an
    // empty default value.
    EXPECT_EQ(RecordDword(L"DSA_State"), 1u);
    EXPECT_EQ(RecordDword(L"LastResult"), 7u);
    wchar_t defaultValue[8] = L"x";
    DWORD size = sizeof defaultValue;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, RecordPath().c_str(), nullptr, RRF_RT_REG_SZ, nullptr, defaultValue, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(defaultValue, L"");

    answer_ = {IDYES, true};
    EXPECT_EQ(Prompt(), IDNO);  // the stored answer, nothing shown
    EXPECT_EQ(shown_.size(), 1u);

    // Clearing writes DSA_State 0 only. GetState then reports lastResult 0 although LastResult
    // still holds 7, so a stored answer is reported only while dontShow is set.
    registry_.SetState(kConfirmDialogId, false, IDYES);
    EXPECT_EQ(RecordDword(L"DSA_State"), 0u);
    EXPECT_EQ(RecordDword(L"LastResult"), 7u);  // clearing leaves the answer
    const DsaState cleared = registry_.GetState(kConfirmDialogId);
    EXPECT_FALSE(cleared.dontShow);
    EXPECT_EQ(cleared.lastResult, 0);
    EXPECT_EQ(Prompt(), IDYES);
    EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(DsaDialogsTest, AnUntickedAnswerWritesNothing) {
    answer_ = {IDYES, false};
    EXPECT_EQ(Prompt(), IDYES);
    // Without the tick, no key is created at all.
    EXPECT_FALSE(RecordExists());
}

TEST_F(DsaDialogsTest, StoredValuesOfOtherTypes) {
    const wchar_t one[] = L"1", seven[] = L"7", word[] = L"yes";
    const DWORD two = 2;
    const struct {
        const void* state;
        DWORD stateType, stateSize;
        const void* result;
        DWORD resultType, resultSize;
        DsaState expected;
    } cases[] = {
        {one, REG_SZ, sizeof one, seven, REG_EXPAND_SZ, sizeof seven, {true, 7}},
        {&two, REG_DWORD, sizeof two, seven, REG_SZ, sizeof seven, {true, 7}},
        {word, REG_SZ, sizeof word, seven, REG_SZ, sizeof seven, {false, 0}},
        {&two, REG_DWORD, sizeof two, word, REG_SZ, sizeof word, {true, 0}},
        {&two, REG_BINARY, sizeof two, &two, REG_DWORD, sizeof two, {false, 0}},
    };
    // String "1" and DWORD 2 both read as set, while "yes" and REG_BINARY read as not set.
    // LastResult "7" reads as 7 in REG_SZ or REG_EXPAND_SZ and "yes" reads as 0. Any result reads
    // 0 while the state is not set. The string sizes include terminators, and &c - cases prints
    // the failing case's index.
    for (const auto& c : cases) {
        SetRecordValue(L"DSA_State", c.stateType, c.state, c.stateSize);
        SetRecordValue(L"LastResult", c.resultType, c.result, c.resultSize);
        const DsaState state = registry_.GetState(kConfirmDialogId);
        EXPECT_EQ(state.dontShow, c.expected.dontShow) << &c - cases;
        EXPECT_EQ(state.lastResult, c.expected.lastResult) << &c - cases;
    }
}

TEST_F(DsaDialogsTest, RegistrationRulesAndTheirMessages) {
    const DsaRegistryStorage store{HKEY_CURRENT_USER, kTestStore};
    // Each check-mark kind may be registered only once.
    EXPECT_EQ(ErrorOf([&] { registry_.RegisterCheckMarkText(25, L"again"); }), L"CheckMarkText ID 25 already registered");
    EXPECT_EQ(ErrorOf([&] { registry_.RegisterCheckMarkText(kDontAskAgainKind, L"again"); }),
              L"CheckMarkText ID 1 already registered");  // the facility's own, with the first dialog
    // An ID and a name stay paired: reusing either one with a different partner throws.
    EXPECT_EQ(ErrorOf([&] { registry_.RegisterDialog(4, L"Other", L"", store, 25); }),
              L"DSA dialog with ID '4' is already assigned to another dialog name");
    EXPECT_EQ(ErrorOf([&] { registry_.RegisterDialog(5, L"Confirm", L"", store, 25); }),
              L"DSA dialog named 'Confirm' is already assigned to another dialog ID");
    // The same ID and name together are accepted again, but the first registration's check-mark
    // kind is kept, as the caption shows.
    EXPECT_EQ(ErrorOf([&] { registry_.RegisterDialog(4, L"Confirm", L"changed", store, 0); }), L"(no error)");
    EXPECT_EQ(registry_.CheckBoxCaption(4), L"今後このVerでは通知しない.");  // unchanged

    // Kind 99 has no registered text, so the caption falls back to the English default.
    registry_.RegisterDialog(6, L"NoText", L"", store, 99);
    EXPECT_EQ(registry_.CheckBoxCaption(6), L"Do not show this dialog again.");

    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { registry_.GetState(9); },
             [&] { registry_.SetState(9, true, 6); },
             [&] { registry_.ShowDialog(9, {}); },
         })
        EXPECT_EQ(ErrorOf(operation), L"DSA dialog 9 does not exist");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DsaDialogsTest, AKeyThatCannotBeCreatedIsReportedAfterTheDialogClosed) {
    const std::wstring tooLong(300, L'n');  // a key name may not exceed 255 characters
    registry_.RegisterDialog(7, tooLong, L"", {HKEY_CURRENT_USER, kTestStore}, kConfirmCheckMarkKind);
    answer_ = {IDNO, true};
    // The dialog is shown and answered first. Only storing the ticked answer fails, and the error
    // names the full key path.
    EXPECT_EQ(ErrorOf([&] { registry_.ShowDialog(7, {}); }),
              L"Unable to create key " + std::wstring(kTestStore) + L"\\" + tooLong);
    EXPECT_EQ(shown_.size(), 1u);
    // Nothing was stored, so the state reads as not set.
    EXPECT_FALSE(registry_.GetState(7).dontShow);
}

// Uses the process-wide registry. A second registration must not throw and must keep the caption
// of the first.
TEST(ConfirmationDialog, RegistersOnceAndAcceptsAnotherWindowCreation) {
    RegisterConfirmationDialog();
    RegisterConfirmationDialog();
    EXPECT_EQ(DsaDialogs().CheckBoxCaption(kConfirmDialogId), L"今後このVerでは通知しない.");
    EXPECT_NO_THROW(DsaDialogs().GetState(kConfirmDialogId));
}

}  // namespace
}  // namespace kelvane
