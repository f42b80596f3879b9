/*
 * Drives HandleCommandLine with lists of switches and checks what each list leaves behind: the
 * result, the usage box in prompts, the debug log under the state home, this version's registry
 * key, the other version's key, and Translation->TestMode. The fixture writes two version keys
 * under one parent, so a removal that reaches past its own key shows up in otherKeyStays. The
 * table test rebuilds the fixture for every row. The other two tests first swap the version or
 * make registry changes fail, then call HandleCommandLine once.
 */
#include "platform/desktop/Prompt.h"
#include "platform/testing/FakeRegistry.h"
#include "recovery/app/lang.h"
#include "recovery/app/program.h"
#include "recovery/app/version.h"
#include "recovery/engine/DebugBox.h"
#include "support/ModalPrompts.h"

#include "support/ProgramRun.h"

#include <vector>

namespace {

const QString kTembrix = "\\SOFTWARE\\Pellmark\\Tembrix\\";
// Name the debug log must have under the state home; its version matches the key SetUp writes as
// this version's own.
const QString kLogName = "DEBUG file Tembrix 3.3.0.3.txt";

// The units the switches need, a registry holding this version's key and another version's,
// and every box recorded instead of shown.
class CommandLine : public ::testing::Test, protected testsupport::FakeMachine {
protected:
    // Version comes before language because the registry key path depends on the version, as the
    // test without a version shows; TearDown undoes both in reverse order.
    void SetUp() override {
        VersionInitialize(tembrixBinary());
        LangInitialize();
        DebugOutput = std::make_unique<TDebugBox>();
        // Only the existence of these keys is checked later; the two values just make each key
        // non-empty and different.
        registry.writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 1031);
        registry.writeInteger(kTembrix + "2.0.0.1", "LanguageBaseID", 1036);
    }
    void TearDown() override {
        DebugOutput.reset();
        LangFinalize();
        VersionFinalize();
    }
    bool ownKeyStays() { return registry.keyExists(kTembrix + "3.3.0.3"); }
    bool otherKeyStays() { return registry.keyExists(kTembrix + "2.0.0.1"); }

    TempWorkingDir dir;
    ScopedStateHome state;
};

// One row of the switch table; usage means exactly one usage box, logFile means a log file exists
// and DebugOutput has a file name, keyRemoved means this version's key is gone.
struct SwitchCase {
    QStringList params;
    bool usage;
    TCommandLineResult result;
    bool logFile;
    bool keyRemoved;
    bool testMode;
};

TEST_F(CommandLine, SwitchesTable) {
    using R = TCommandLineResult;
    // Traced rows: "/?" only counts as the first switch, so NODEBUG /? gives no box but no log
    // either; "/?x" and the X-suffixed names match nothing and fall back to the default log; case
    // does not matter; LANGREMOVE ends the program even beside TRANSLTEST.
    const SwitchCase cases[] = {
        {{}, false, R::Continue, true, false, false},
        {{"/?"}, true, R::EndProgram, false, false, false},
        {{"/?", "NODEBUG", "LANGREMOVE"}, true, R::EndProgram, false, false, false},
        {{"NODEBUG", "/?"}, false, R::Continue, false, false, false},
        {{"/?x"}, false, R::Continue, true, false, false},
        {{"langremove"}, false, R::EndProgram, false, true, false},
        {{"DEBUG", "LangRemove", "TRANSLTEST"}, false, R::EndProgram, false, true, false},
        {{"NODEBUG", "LANGREMOVE"}, false, R::EndProgram, false, true, false},
        {{"TRANSLTEST"}, false, R::Continue, true, false, true},
        {{"transltest", "nodebug"}, false, R::Continue, false, false, true},
        {{"DEBUG"}, false, R::Continue, true, false, false},
        {{"NODEBUGX", "LANGREMOVEX"}, false, R::Continue, true, false, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.params.join(' ').toStdString());
        // All rows run inside one test, so the fixture is torn down and rebuilt here; the log and
        // recorded boxes are cleared in between so each row sees only its own.
        TearDown();
        QFile::remove(state.log(kLogName));
        prompts.clear();
        SetUp();

        EXPECT_EQ(HandleCommandLine(c.params), c.result);
        // Asserted rather than expected so prompts[0] below is never read from an empty list.
        ASSERT_EQ(prompts.size(), c.usage ? 1u : 0u);
        if (c.usage) {
            EXPECT_EQ(prompts[0].caption, "Command line options");
            EXPECT_EQ(prompts[0].text,
                      "Usage:    Tembrix.exe [option1] [option2] ... [option n]\r\n"
                      "Example:  Tembrix.exe LANGREMOVE\r\n\n"
                      "LANGREMOVE\t Remove languagebaseid in registry path\r\n"
                      "DEBUG\t activate debug box and write debug file\r\n");
            EXPECT_EQ(prompts[0].buttons, platform::PromptButtons::Ok);
            EXPECT_FALSE(prompts[0].hasOwner);
        }
        EXPECT_EQ(QFile::exists(state.log(kLogName)), c.logFile);
        // The log must land under the state home only; any file written to the working folder
        // fails here.
        EXPECT_TRUE(QDir(dir.path()).isEmpty());  // never the current folder
        EXPECT_EQ(DebugOutput->fileName().isEmpty(), !c.logFile);
        EXPECT_EQ(ownKeyStays(), !c.keyRemoved);
        EXPECT_TRUE(otherKeyStays());
        EXPECT_EQ(Translation->TestMode, c.testMode);
    }
}

// Without a version the key path is the parent of every version's key: LANGREMOVE then removes
// only the value kept there, never the other versions' keys.
TEST_F(CommandLine, LangRemoveWithoutAVersionKeepsEveryVersionsKey) {
    // Reinitialised from a binary that carries no version, so the key path falls back to the
    // parent kTembrix itself.
    VersionFinalize();
    VersionInitialize("/proc/self/exe");
    ASSERT_EQ(RegistryKeyPath, kTembrix);
    // A value at the parent level, which LANGREMOVE must delete without touching the two version
    // subkeys.
    registry.writeInteger(kTembrix, "LanguageBaseID", 7);

    EXPECT_EQ(HandleCommandLine({"LANGREMOVE"}), TCommandLineResult::EndProgram);
    EXPECT_FALSE(registry.readInteger(kTembrix, "LanguageBaseID").has_value());
    EXPECT_TRUE(ownKeyStays());
    EXPECT_TRUE(otherKeyStays());
}

TEST_F(CommandLine, RegistryFailuresAreShownAndReported) {
    // From here every registry change fails, so LANGREMOVE reports EndWithFailure and shows one
    // error box.
    registry.failChanges = true;
    EXPECT_EQ(HandleCommandLine({"LANGREMOVE"}), TCommandLineResult::EndWithFailure);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].text.startsWith("Could not write to registry: "));
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Error);
    EXPECT_TRUE(ownKeyStays());

    // WriteLanguageBaseId also reports the failure with a box, taking the count to 2; once changes
    // succeed again it writes 1033 without any further box.
    EXPECT_FALSE(Translation->WriteLanguageBaseId(1033));
    EXPECT_EQ(prompts.size(), 2u);
    registry.failChanges = false;
    EXPECT_TRUE(Translation->WriteLanguageBaseId(1033));
    EXPECT_EQ(Translation->ReadLanguageBaseId(), 1033);
    EXPECT_EQ(prompts.size(), 2u);
}

}  // namespace
