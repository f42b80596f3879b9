/*
 * Checks the wipe method table and the default method setting. Each method is compared in index
 * order with its row in kMethods: name, level and its text, passes, time factor, and the estimate
 * at two shared write times. Random Write keeps its nominal pass count, and a level past the three
 * has no text. The default method is loaded and stored through a profile in a fresh config folder.
 * An absent, unreadable or out-of-table stored index never comes back as a method index.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "WipeTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "support/FreshConfigHome.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/methods/WipeMethodTable.h"

namespace {

// The estimates in each row fit the time factor times the write time divided by 3, rounded down.
// For example, Gutmann's factor 38 gives 38*1/3 = 12 and 38*300/3 = 3800.
struct MethodRow {
    const char* name;
    int level;
    int passes;
    int timeFactor;
    std::uint64_t estimateAt1, estimateAt300;
};

// The method table in index order, with GetEstimatedTime at write times of 1 and 300 ms.
const MethodRow kMethods[kWipeMethodCount] = {
    {"Grade 1. Super Fast Zero Write", 0, 1, 1, 0, 100},
    {"Grade 2. Fast Zero Write", 0, 1, 1, 0, 100},
    {"Zero Write", 0, 1, 1, 0, 100},
    {"Grade 4. Random Write", 1, 2, 3, 1, 300},
    {"Grade 5. Random & Zero Write", 1, 2, 3, 1, 300},
    {"Grade 10. US Navy, NAVSO P-5239-26 - MFM", 1, 3, 3, 1, 300},
    {"Grade 11. US Navy, NAVSO P-5239-26 - RLL", 1, 3, 3, 1, 300},
    {"Grade 6. Bit Toggle ", 1, 4, 4, 1, 400},
    {"Grade 7. Random Random Zero", 1, 3, 4, 1, 400},
    {"Grade 8. US Department of Defense (DoD 5220.22-M)", 1, 3, 4, 1, 400},
    {"Grade 12. US Air Force, AFSSI5020", 1, 3, 3, 1, 300},
    {"Grade 9. North Atlantic Treaty Organization - NATO standard", 2, 7, 6, 2, 600},
    {"Grade 13. Peter Gutmann Secure Deletion", 2, 35, 38, 12, 3800},
    {"Grade 14. US Department of Defense (DoD 5220.22-M) + Gutmann Method", 2, 38, 40, 13, 4000},
};

// Restores the shared write time after a test that sets it.
class WriteTimeGuard {
public:
    // The write time is shared by every method, so a test that sets it would otherwise change the
    // estimates other tests see.
    WriteTimeGuard() : saved_(CWipeMethod::GetWriteTime()) {}
    ~WriteTimeGuard() { CWipeMethod::SetWriteTime(saved_); }

private:
    std::uint64_t saved_;
};

TEST(WipeMethods, StandInTheirFixedOrderWithTheirNumbersAndTexts) {
    WriteTimeGuard guard;
    const auto methods = CreateWipeMethods();
    ASSERT_EQ(methods.size(), std::size_t{kWipeMethodCount});
    const QStringList levels{"Low", "Medium", "High"};
    for (int i = 0; i < kWipeMethodCount; ++i) {
        const CWipeMethod& m = *methods[i];
        const MethodRow& row = kMethods[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.GetName(), QString::fromUtf8(row.name));
        EXPECT_EQ(m.GetLevel(), row.level);
        EXPECT_EQ(m.GetLevelText(), levels[row.level]);
        EXPECT_EQ(m.GetPasses(), row.passes);
        EXPECT_EQ(m.GetTimeFactor(), row.timeFactor);
        EXPECT_FALSE(m.GetDescription().isEmpty());
        // The write time is set again for each method because the previous method's pass left it
        // at 300.
        CWipeMethod::SetWriteTime(1);
        EXPECT_EQ(m.GetEstimatedTime(), row.estimateAt1);
        CWipeMethod::SetWriteTime(300);
        EXPECT_EQ(m.GetEstimatedTime(), row.estimateAt300);
    }
    EXPECT_EQ(methods[0]->GetDescription().left(30), "This method will overwrite the");
    EXPECT_TRUE(methods[13]->GetDescription().endsWith("The security level is Very High."));
}

// The choice passed to SetRandomPasses leaves GetPasses at the table's 2 for both ends of the 1 to
// 9 range.
TEST(WipeMethods, RandomWriteKeepsItsNominalPassCountWhateverTheChoice) {
    CRandomWrite method;
    for (int passes : {1, 9}) {
        method.SetRandomPasses(passes);
        EXPECT_EQ(method.GetPasses(), 2);
    }
}

class LevelOutOfRange : public CWipeMethod {
public:
    // Level 3 lies past the three texts Low, Medium and High, which sit at indexes 0 to 2.
    LevelOutOfRange() : CWipeMethod(61490, 61491, 1, static_cast<SecurityLevel>(3), 1) {}

protected:
    // Nothing is written here; only the level text is tested.
    bool WritePasses(PassSequence&) override { return true; }
};

TEST(WipeMethods, ALevelOutsideTheThreeHasNoText) {
    EXPECT_TRUE(LevelOutOfRange().GetLevelText().isEmpty());
}

// Points XDG_CONFIG_HOME at a fresh folder for one test.
class DefaultMethodTest : public testsupport::FreshConfigHome {};

// With nothing stored, index 2 is returned, which is Zero Write.
TEST_F(DefaultMethodTest, IsZeroWriteUntilOneIsStored) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    const int index = LoadDefaultMethod(profile);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(CreateWipeMethods()[index]->GetName(), "Zero Write");
}

TEST_F(DefaultMethodTest, ReplacesAStoredIndexOutsideTheTableByTheFirst) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    // 13 and 0 are kept. 14, -1 and 2000000000 lie outside 0 to 13 and become 0. "many" is not a
    // number and gives 2, as when nothing is stored.
    const std::pair<QString, int> cases[] = {{"13", 13}, {"0", 0},          {"14", 0},
                                             {"-1", 0},  {"2000000000", 0}, {"many", 2}};
    for (const auto& [stored, expected] : cases) {
        ASSERT_TRUE(profile.WriteProfileString("Delete Type", "Type", stored));
        EXPECT_EQ(LoadDefaultMethod(profile), expected) << qPrintable(stored);
    }
}

TEST_F(DefaultMethodTest, StoresOnlyIndexesOfTheTable) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    EXPECT_TRUE(StoreDefaultMethod(profile, 11));
    platform::IniProfile reread(platform::skarvelProfileFile());
    EXPECT_EQ(LoadDefaultMethod(reread), 11);
    EXPECT_FALSE(StoreDefaultMethod(profile, 14));
    EXPECT_FALSE(StoreDefaultMethod(profile, -1));
    // The section and key are asked in other case than they were written in, and the value is
    // still found. The refused stores of 14 and -1 left the 11 in place.
    EXPECT_EQ(profile.GetProfileInt("delete type", "TYPE", -5), 11);
}

}  // namespace
