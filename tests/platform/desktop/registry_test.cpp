/*
 * Runs one set of registry rules against both the INI-file registry and the in-memory fake. It
 * then checks what only the INI registry does: keeping names as first spelled, surviving a reopen,
 * failing when its folder is blocked, and where the default file lives. Keys are
 * backslash-separated paths matched without regard to case. Writing a value makes the keys above
 * it exist, and deleting matches whole path parts.
 */
#include "platform/desktop/IniRegistry.h"
#include "platform/testing/FakeRegistry.h"

#include "support/AppTestSupport.h"

#include <functional>

namespace {

using platform::Registry;

// The key path shared by the cases; its trailing backslash lets a subkey name be appended
// directly.
const QString kTembrix = "\\SOFTWARE\\Pellmark\\Tembrix\\";

// Each store has a name for the test instance and a factory given a temporary folder, which the
// fake ignores.
struct Store {
    const char* name;
    std::function<std::unique_ptr<Registry>(const QString& folder)> make;
};

// The INI registry and the fake follow the same rules; both run every case.
class RegistryRules : public ::testing::TestWithParam<Store> {
protected:
    QTemporaryDir dir;
    // In-class initialisers run in declaration order, so dir exists before its path is handed to
    // the factory.
    std::unique_ptr<Registry> reg = GetParam().make(dir.path());
};

TEST_P(RegistryRules, LookupsIgnoreCase) {
    ASSERT_TRUE(reg->writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 7));
    EXPECT_EQ(reg->readInteger("\\software\\PELLMARK\\tembrix\\3.3.0.3", "languagebaseid"), 7);
    // Neither a missing leading backslash nor an added trailing one changes which key is meant.
    EXPECT_EQ(reg->readInteger("SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3\\", "LanguageBaseID"), 7);
    // Pellmark was never written to directly; writing below it made it exist.
    EXPECT_TRUE(reg->keyExists("\\SOFTWARE\\pellmark"));
    // Writing under another case changes the same value, it does not add one.
    ASSERT_TRUE(reg->writeInteger("\\software\\pellmark\\TEMBRIX\\3.3.0.3", "LANGUAGEBASEID", -2));
    EXPECT_EQ(reg->readInteger(kTembrix + "3.3.0.3", "LanguageBaseID"), -2);
    EXPECT_FALSE(reg->readInteger(kTembrix + "3.3.0.3", "Other").has_value());
    EXPECT_FALSE(reg->readInteger(kTembrix + "9.9", "LanguageBaseID").has_value());
    EXPECT_FALSE(reg->keyExists(kTembrix + "9.9"));
}

TEST_P(RegistryRules, DeletingAKeyTakesOnlyItsOwnSubtree) {
    ASSERT_TRUE(reg->writeInteger(kTembrix, "LanguageBaseID", 1));
    ASSERT_TRUE(reg->writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 2));
    ASSERT_TRUE(reg->writeInteger(kTembrix + "3.3.0.3\\Sub", "Deep", 3));
    ASSERT_TRUE(reg->writeInteger(kTembrix + "3.3.0.30", "LanguageBaseID", 4));
    ASSERT_TRUE(reg->writeInteger(kTembrix + "2.0.0.1", "LanguageBaseID", 5));

    EXPECT_TRUE(reg->deleteKey("\\software\\pellmark\\tembrix\\3.3.0.3"));
    EXPECT_FALSE(reg->keyExists(kTembrix + "3.3.0.3"));
    EXPECT_FALSE(reg->readInteger(kTembrix + "3.3.0.3\\Sub", "Deep").has_value());
    EXPECT_EQ(reg->readInteger(kTembrix + "3.3.0.30", "LanguageBaseID"), 4);
    EXPECT_EQ(reg->readInteger(kTembrix + "2.0.0.1", "LanguageBaseID"), 5);
    EXPECT_EQ(reg->readInteger(kTembrix, "LanguageBaseID"), 1);

    // A missing key is already gone; the root cannot go.
    EXPECT_TRUE(reg->deleteKey(kTembrix + "3.3.0.3"));
    // Deleting the root fails and leaves a message in lastError.
    EXPECT_FALSE(reg->deleteKey("\\"));
    EXPECT_FALSE(reg->lastError().isEmpty());
}

TEST_P(RegistryRules, DeletingAValueKeepsTheSubkeys) {
    ASSERT_TRUE(reg->writeInteger(kTembrix, "LanguageBaseID", 1));
    // A subkey named like the value, so deleteValue must tell the two apart.
    ASSERT_TRUE(reg->writeInteger(kTembrix + "LanguageBaseID", "Inner", 2));  // same-named key
    ASSERT_TRUE(reg->writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 3));
    EXPECT_TRUE(reg->deleteValue(kTembrix, "languagebaseid"));
    EXPECT_FALSE(reg->readInteger(kTembrix, "LanguageBaseID").has_value());
    EXPECT_EQ(reg->readInteger(kTembrix + "LanguageBaseID", "Inner"), 2);
    EXPECT_EQ(reg->readInteger(kTembrix + "3.3.0.3", "LanguageBaseID"), 3);
    EXPECT_TRUE(reg->deleteValue(kTembrix, "LanguageBaseID"));  // already gone

    // And deleting a key keeps a value of the same name in its parent.
    ASSERT_TRUE(reg->writeInteger(kTembrix, "LanguageBaseID", 1));
    EXPECT_TRUE(reg->deleteKey(kTembrix + "LanguageBaseID"));
    EXPECT_EQ(reg->readInteger(kTembrix, "LanguageBaseID"), 1);
}

// Each RegistryRules test runs once per store and is named by Store::name, for example
// Stores/RegistryRules.LookupsIgnoreCase/Ini.
INSTANTIATE_TEST_SUITE_P(
    Stores, RegistryRules,
    ::testing::Values(Store{"Ini",
                            [](const QString& folder) -> std::unique_ptr<Registry> {
                                return std::make_unique<platform::IniRegistry>(
                                    folder + "/tembrix/registry.ini");
                            }},
                      Store{"Fake",
                            [](const QString&) -> std::unique_ptr<Registry> {
                                return std::make_unique<platform::FakeRegistry>();
                            }}),
    [](const ::testing::TestParamInfo<Store>& p) { return std::string(p.param.name); });

TEST(IniRegistry, KeepsTheCaseOfNamesAsFirstWrittenAndSurvivesReopening) {
    QTemporaryDir dir;
    const QString file = dir.filePath("tembrix/registry.ini");
    {
        // The registry lives only inside this block, so the file is read and reopened after the
        // object is gone.
        platform::IniRegistry reg(file);
        ASSERT_TRUE(reg.writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 1031));
        ASSERT_TRUE(
            reg.writeInteger("\\software\\PELLMARK\\tembrix\\3.3.0.3", "languagebaseid", 1033));
    }
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.contains("Pellmark")) << text.toStdString();
    EXPECT_TRUE(text.contains("LanguageBaseID=1033")) << text.toStdString();
    // The second write used other spellings but changed only the value; the names stay as first
    // written.
    EXPECT_FALSE(text.contains("PELLMARK") || text.contains("languagebaseid"));
    platform::IniRegistry again(file);
    EXPECT_EQ(again.readInteger(kTembrix + "3.3.0.3", "LanguageBaseID"), 1033);
}

TEST(IniRegistry, AStoreThatCannotBeWrittenReportsFailure) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("tembrix"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::IniRegistry reg(dir.filePath("tembrix/registry.ini"));
    // Making the tembrix folder fails, so the write returns false and says why.
    EXPECT_FALSE(reg.writeInteger(kTembrix + "3.3.0.3", "LanguageBaseID", 1));
    EXPECT_FALSE(reg.lastError().isEmpty());
}

TEST(IniRegistry, LivesInTheUsersConfigFolder) {
    // The variable is saved first, since the test changes it for the whole process.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(platform::defaultRegistryFile(), "/somewhere/config/tembrix/registry.ini");
    qunsetenv("XDG_CONFIG_HOME");
    // With the variable unset, the path falls back to .config under the home folder.
    EXPECT_EQ(platform::defaultRegistryFile(), QDir::homePath() + "/.config/tembrix/registry.ini");
    // qgetenv gives a null array for an unset variable, so the old value is put back only if there
    // was one.
    if (!saved.isNull())
        qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
