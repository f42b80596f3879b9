// Data files beside the program (language files, the signature database) are outside input:
// only a regular file is read, never a FIFO (which would wait for a writer), a folder or a link
// to a device, and never more than the limit.

#include "carving/filsigdb.h"
#include "platform/base/FileIo.h"
#include "platform/desktop/Prompt.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

namespace {

struct Beside {
    const char* name;
    std::function<void(const QString& path)> make;
    bool readable;
};

const Beside kBesideFiles[] = {
    {"RegularFile",
     [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("hello");
     },
     true},
    {"Fifo",
     [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
     false},
    {"Folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, false},
    {"LinkToDevZero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, false},
    {"TooLarge",
     [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(4097));
     },
     false},
};

class BesideTheProgram : public ::testing::TestWithParam<Beside> {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("filsigdm.dat"); }
};

TEST_P(BesideTheProgram, OnlyRegularFilesOfASaneSizeAreRead) {
    GetParam().make(path());
    std::string contents;
    std::string error;
    EXPECT_EQ(
        platform::readRegularFile(QFile::encodeName(path()).toStdString(), 4096, contents, error),
        GetParam().readable)
        << error;
    if (GetParam().readable)
        EXPECT_EQ(contents, "hello");
    else
        EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BesideTheProgram, ::testing::ValuesIn(kBesideFiles),
                         [](const auto& p) { return std::string(p.param.name); });

// The database in the place of any file that is not a regular file: refused at once as
// missing, never waited on or read from a device.
TEST(SignatureDatabaseBesideTheProgram, IsNeverWaitedOn) {
    for (const Beside& c : kBesideFiles) {
        if (c.readable || std::string(c.name) == "TooLarge")
            continue;
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("filsigdm.dat");
        c.make(path);
        std::vector<QString> prompts;
        platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
            prompts.push_back(r.text);
            return platform::PromptResult::Ok;
        });
        TFileSigDataBase db;
        EXPECT_FALSE(db.load(path));
        EXPECT_EQ(db.count(), 0);
        EXPECT_EQ(prompts, std::vector<QString>{"Cannot find signature database " + path + "!"});
    }
}

}  // namespace
