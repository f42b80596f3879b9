/*
 * Checks how option values are read from and written to an ini file: the size field's kilobyte
 * conversion, clamping of stored numbers, keeping earlier values for missing keys, and the crash
 * guard. Each test writes the file through the fixture, opens it as user defaults, loads a fresh
 * OptionValues and inspects its members. The crash guard test also saves and reopens the file to
 * see what the next run will read.
 */
#include "mac/engine/OptionValues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Options : public ::testing::Test {
protected:
    // Members initialize in declaration order, so dir must come before file, whose initializer
    // calls dir.filePath.
    QTemporaryDir dir;
    QString file = dir.filePath("defaults.ini");
    void store(const QByteArray& ini) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // WriteOnly truncates, so each call leaves only this case's keys in the file.
        f.write("[General]\n" + ini);
    }
};

TEST_F(Options, SizeFieldConvertsAsTheWindowShowsIt) {
    const struct {
        const char* field;
        std::int32_t bytes;
    } sizes[] = {{"10240", 10485760},
                 {" 1 ", 1024},
                 {"0", 0},
                 {"abc", 0},
                 {"-5", 0},
                 {"2097151", 2147482624},
                 {"2097152", 2147483647},
                 {"99999999999999", 2147483647}};
    // The field is in kilobytes: "10240" × 1024 = 10485760. 2097151 × 1024 = 2147482624 still fits
    // in 32 bits, while 2097152 × 1024 = 2^31 saturates at 2147483647. Blanks are trimmed; text
    // and negatives give 0.
    for (const auto& c : sizes)
        EXPECT_EQ(OptionValues::maxFileSizeFromField(c.field), c.bytes) << c.field;
    EXPECT_EQ(OptionValues::maxFileSizeField(10485760), "10240");
}

// Stored values that would stall or overflow a scan or an erase are brought into range.
TEST_F(Options, StoredValuesAreClampedIntoUsableRanges) {
    const struct {
        const char* ini;
        std::int32_t secAtOnce, retryCount, maxFileSize;
    } cases[] = {
        {"TuneSecAtOnce=0\nTuneRetryCount=-1\nMaxFileSize=-4096\n", 1, 0, 0},
        {"TuneSecAtOnce=-7\nTuneRetryCount=1000000\nMaxFileSize=99999999999\n", 1, 10, 2147483647},
        {"TuneSecAtOnce=2001\nTuneRetryCount=10\nMaxFileSize=2147483647\n", 2000, 10, 2147483647},
        {"TuneSecAtOnce=4294967424\nTuneRetryCount=3\nMaxFileSize=1\n", 2000, 3, 1},
        {"TuneSecAtOnce=ten\nTuneRetryCount=\nMaxFileSize=1e9\n", 128, 1, 10485760},
    };
    // 4294967424 is 2^32 + 128: it clamps to 2000 rather than wrapping to 128. Unparsable values
    // ("ten", empty, "1e9") leave 128, 1 and 10485760.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        store(c.ini);
        platform::UserDefaults defaults(file);
        OptionValues values;
        values.load(defaults);
        EXPECT_EQ(values.mSecAtOnce, c.secAtOnce);
        EXPECT_EQ(values.mRetryCount, c.retryCount);
        EXPECT_EQ(values.mMaxFileSize, c.maxFileSize);
    }
}

TEST_F(Options, MissingKeysKeepTheValuesSetBefore) {
    store("SearchOnlyType=NEF\n");
    platform::UserDefaults defaults(file);
    OptionValues values;
    values.mDestination = "/home/u/Recovered";
    values.mFileNamePrefix = "file";
    // Keys absent from the file leave the values set before load, so the destination and prefix
    // survive.
    EXPECT_FALSE(values.load(defaults).crashGuard);
    EXPECT_EQ(values.mDestination, "/home/u/Recovered");
    EXPECT_EQ(values.mFileNamePrefix, "file");
    EXPECT_EQ(values.mType, "NEF");
    EXPECT_EQ(values.mSearchFor, 3);
    EXPECT_EQ(values.mSecAtOnce, 128);
    EXPECT_EQ(values.mRetryCount, 1);
    EXPECT_EQ(values.mMaxFileSize, 10485760);
    EXPECT_FALSE(values.mSearchOnlyFlag);
    EXPECT_FALSE(values.mMaxFileSizeFlag);
    EXPECT_TRUE(values.detectOLE());
    EXPECT_TRUE(values.thumbnails());
}

TEST_F(Options, CrashGuardSwitchesRiskyOptionsOffForOneRunOnly) {
    const struct {
        const char* ini;
        bool guard;
    } cases[] = {
        {"DidFinishScanning=false\n", true},
        {"DidFinishScanning=true\n", false},
        {"DidFinishScanning=garbage\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        store(c.ini);
        platform::UserDefaults defaults(file);
        OptionValues values;
        EXPECT_EQ(values.load(defaults).crashGuard, c.guard);
        EXPECT_EQ(values.detectOLE(), !c.guard);
        EXPECT_EQ(values.thumbnails(), !c.guard);
        // save writes both risky options back as true and, after a guarded run, DidFinishScanning
        // as true, so the guard applies to one run only.
        ASSERT_TRUE(values.save(defaults));
        platform::UserDefaults after(file);
        EXPECT_EQ(after.boolForKey("DetectOLEfiles"), true);
        EXPECT_EQ(after.boolForKey("ShowThumbnails"), true);
        if (c.guard) {
            EXPECT_EQ(after.boolForKey("DidFinishScanning"), true);
        }
    }
}

}  // namespace
