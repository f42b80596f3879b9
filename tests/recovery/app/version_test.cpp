/*
 * Checks that TFileVersion reads the version block from the built program and splits it into four
 * numbers. It also checks the texts VersionInitialize derives from that block: the full version,
 * the major.minor short form and a registry key path ending in the full version. VersionFinalize
 * must empty all three. A second test feeds damaged copies of the program, files that are not
 * programs at all, a missing file and this test program, which has no block. It expects false, an
 * empty text and zeros each time.
 */
#include "recovery/app/version.h"

#include "support/AppTestSupport.h"

#include <QFile>

TEST(FileVersion, ReadsTheVersionBlockOfTheBuiltProgram) {
    TFileVersion v;
    ASSERT_TRUE(v.ReadFromFile(tembrixBinary()));
    EXPECT_EQ(v.text, "3.3.0.3");
    EXPECT_EQ(std::tuple(v.Major, v.Minor, v.Release, v.Build), std::tuple(3u, 3u, 0u, 3u));

    VersionInitialize(tembrixBinary());
    EXPECT_EQ(VersionFull, "3.3.0.3");
    EXPECT_EQ(VersionShort, "3.3");
    EXPECT_EQ(RegistryKeyPath, "\\SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3");
    VersionFinalize();
    EXPECT_TRUE(VersionFull.isEmpty() && VersionShort.isEmpty() && RegistryKeyPath.isEmpty());
}

// Every file without a readable block gives zeros and an empty text, also after a good read.
TEST(FileVersion, FilesWithoutAVersionBlockGiveNothing) {
    TempWorkingDir dir;
    const QByteArray program = readAll(tembrixBinary());
    ASSERT_GT(program.size(), 4096);
    QByteArray unsigned_ = program;
    // The block is found by this byte signature; zeroing its first byte in the copy below leaves
    // the rest of the program intact but makes the block unfindable.
    const qsizetype signature = program.indexOf(QByteArray("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8));
    ASSERT_GE(signature, 0);
    unsigned_[signature] = 0;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"text file", "just some text\n"},
        {"empty file", ""},
        {"ELF header only", program.left(64)},
        {"program cut in half", program.left(program.size() / 2)},
        {"program without its last byte", program.left(program.size() - 1)},
        {"32-bit class", QByteArray(program).replace(4, 1, "\x01")},
        {"block without its signature", unsigned_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.file("sample"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        TFileVersion v;
        // A good read first, so a failed read must actively clear the text and numbers left by it.
        ASSERT_TRUE(v.ReadFromFile(tembrixBinary()));
        EXPECT_FALSE(v.ReadFromFile(dir.file("sample")));
        EXPECT_TRUE(v.text.isEmpty());
        EXPECT_EQ(std::tuple(v.Major, v.Minor, v.Release, v.Build), std::tuple(0u, 0u, 0u, 0u));
    }
    TFileVersion v;
    EXPECT_FALSE(v.ReadFromFile(dir.file("missing")));
    // A program built without the block (this test) runs with empty and zero version texts.
    EXPECT_FALSE(v.ReadFromFile("/proc/self/exe"));
    // With no block, VersionShort becomes "0.0" from the zero major and minor, and the key path
    // ends right after its last separator because the full text is empty.
    VersionInitialize("/proc/self/exe");
    EXPECT_EQ(VersionFull, "");
    EXPECT_EQ(VersionShort, "0.0");
    EXPECT_EQ(RegistryKeyPath, "\\SOFTWARE\\Pellmark\\Tembrix\\");
    VersionFinalize();
}
