/*
 * Checks the INI profile that holds the program's settings. Its file lives under the user's
 * configuration folder, and integers and strings read back with defaults for absent or non-numeric
 * entries. Sections and entries match without regard to case, and a write fails with the blocking
 * path in its error when the folder cannot be made.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/IniProfile.h"
#include "support/FreshConfigHome.h"

namespace {

// Points XDG_CONFIG_HOME at a fresh folder for one test.
class ProfileTest : public testsupport::FreshConfigHome {};

TEST_F(ProfileTest, LivesInTheOrganisationFolderOfTheUsersConfiguration) {
    EXPECT_EQ(platform::skarvelProfileFile(), config_.path() + "/Orvik/Tembrix Skarvel.ini");
    platform::IniProfile profile(platform::skarvelProfileFile());
    ASSERT_TRUE(profile.WriteProfileInt("Delete Time", "Time", 300));
    EXPECT_TRUE(QFile::exists(config_.path() + "/Orvik/Tembrix Skarvel.ini"));
    // A second IniProfile on the same file reads the value, so the write reached the file and not
    // only the first object.
    EXPECT_EQ(platform::IniProfile(platform::skarvelProfileFile())
                  .GetProfileInt("Delete Time", "Time", 0),
              300);
}

TEST_F(ProfileTest, ReadsDefaultsForWhatIsMissingOrNotANumber) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    EXPECT_EQ(profile.GetProfileInt("Delete Type", "Type", 2), 2);
    EXPECT_EQ(profile.GetProfileString("Log", "File", "Ostrafel.log"), "Ostrafel.log");
    // A stored word that is not a number reads as the default, while a stored negative number
    // reads as itself.
    ASSERT_TRUE(profile.WriteProfileString("Delete Type", "Type", "many"));
    EXPECT_EQ(profile.GetProfileInt("Delete Type", "Type", 2), 2);
    ASSERT_TRUE(profile.WriteProfileInt("Delete Type", "Type", -4));
    EXPECT_EQ(profile.GetProfileInt("Delete Type", "Type", 2), -4);
}

TEST_F(ProfileTest, LooksUpSectionsAndEntriesWithoutRegardToCase) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    ASSERT_TRUE(profile.WriteProfileInt("Pass Number", "Passes", 4));
    EXPECT_EQ(profile.GetProfileInt("PASS NUMBER", "passes", 0), 4);
    ASSERT_TRUE(profile.WriteProfileInt("pass number", "PASSES", 7));
    EXPECT_EQ(profile.GetProfileInt("Pass Number", "Passes", 0), 7);
    QFile file(platform::skarvelProfileFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Exactly one match for "asses=" means the second write replaced the entry instead of adding a
    // PASSES line beside it.
    EXPECT_EQ(text.count("asses="), 1) << text.constData();
}

TEST_F(ProfileTest, AFolderThatCannotBeMadeFailsTheWriteWithItsName) {
    // A plain file named Orvik stands where the folder must be created.
    QFile blocker(config_.path() + "/Orvik");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::IniProfile profile(platform::skarvelProfileFile());
    EXPECT_FALSE(profile.WriteProfileInt("Delete Type", "Type", 3));
    EXPECT_TRUE(profile.lastError().contains(config_.path() + "/Orvik"))
        << qPrintable(profile.lastError());
    // After the failed write the read still falls back to its default.
    EXPECT_EQ(profile.GetProfileInt("Delete Type", "Type", 2), 2);
}

}  // namespace
