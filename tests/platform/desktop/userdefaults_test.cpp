/*
 * Checks that UserDefaults keeps set values in memory until synchronize writes them to its INI
 * file. Stored text that does not parse as the asked kind reads as missing. A failed synchronize
 * reports the path and keeps the values.
 */
#include "platform/desktop/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class UserDefaultsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The sub folder does not exist yet; a successful synchronize must create it.
    QString file = dir.filePath("sub/defaults.ini");
};

TEST_F(UserDefaultsFile, ValuesComeBackAsTheyWereWrittenAndOnlyAfterSynchronize) {
    platform::UserDefaults writer(file);
    writer.setInteger("Count", -5);
    writer.setBool("Flag", false);
    writer.setString("Text", "a=b; \"c\" ü");
    EXPECT_TRUE(writer.hasObject("Count"));  // seen by the writer at once
    // A second object on the same file sees nothing before synchronize.
    EXPECT_FALSE(platform::UserDefaults(file).hasObject("Count"));
    ASSERT_TRUE(writer.synchronize());

    platform::UserDefaults reader(file);
    EXPECT_EQ(reader.integerForKey("Count"), -5);
    EXPECT_EQ(reader.boolForKey("Flag"), false);
    EXPECT_EQ(reader.stringForKey("Text"), QString("a=b; \"c\" ü"));
    EXPECT_FALSE(reader.hasObject("count"));  // keys are exact
    EXPECT_FALSE(reader.integerForKey("Missing").has_value());
}

TEST_F(UserDefaultsFile, ValuesOfAnotherKindCountAsMissing) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 12x is not an integer and maybe is not a bool; YES and 0 are bools, and 9999999999 needs
    // more than 32 bits yet reads back whole.
    f.write("[General]\nN=12x\nB=maybe\nY=YES\nZ=0\nBig=9999999999\n");
    f.close();
    platform::UserDefaults d(file);
    // An entry of the wrong kind still counts as present to hasObject.
    EXPECT_TRUE(d.hasObject("N"));
    EXPECT_FALSE(d.integerForKey("N").has_value());
    EXPECT_FALSE(d.boolForKey("B").has_value());
    EXPECT_EQ(d.boolForKey("Y"), true);
    EXPECT_EQ(d.boolForKey("Z"), false);
    EXPECT_EQ(d.integerForKey("Big"), 9999999999LL);
}

TEST_F(UserDefaultsFile, AFileThatCannotBeWrittenIsReportedAndKeepsThePendingValues) {
    QFile blocker(dir.filePath("sub"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    platform::UserDefaults d(file);
    d.setInteger("Count", 3);
    EXPECT_FALSE(d.synchronize());
    EXPECT_TRUE(d.lastError().contains(dir.filePath("sub")));
    EXPECT_EQ(d.integerForKey("Count"), 3);
}

}  // namespace
