// A look for the users of a medium that cannot be completed answers "cannot tell" with the
// reason, never "nobody": a process short of descriptors, and a made-up proc folder with one
// part of the machine that cannot be read each.

#include "platform/devices/MediumUse.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool writeBytes(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A made-up proc folder: this process's mount table, the list of swaps and a process 4242
// ("keeper") in a mount namespace of its own, holding nothing; whatever break makes a
// directory of is unreadable.
bool writeMadeUpProc(const QString& proc, const QString& broken) {
    const QString keeper = proc + "/4242";
    const auto file = [&](const QString& path, const QByteArray& text) {
        return path == broken ? QDir().mkpath(path) : writeBytes(path, text);
    };
    return QDir().mkpath(proc + "/self") && QDir().mkpath(keeper + "/fdinfo") &&
           QDir().mkpath(keeper + "/ns") && QFile::link("mnt:[4026532999]", keeper + "/ns/mnt") &&
           file(proc + "/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n") &&
           file(proc + "/swaps", "Filename\tType\tSize\tUsed\tPriority\n") &&
           file(keeper + "/mountinfo", "30 1 8:1 / / rw - ext4 /dev/sda1 rw\n") &&
           file(keeper + "/comm", "keeper\n") &&
           file(keeper + "/stat",
                "4242 (keeper) S 1 4242 4242 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n") &&
           file(keeper + "/maps", "") &&
           (keeper + "/fd" == broken ? writeBytes(keeper + "/fd", "")
                                     : QDir().mkpath(keeper + "/fd"));
}

struct FailedLookCase {
    const char* name;
    const char* broken;  // the part of the made-up proc folder that cannot be read
    const char* says;
};

class FailedLook : public testing::TestWithParam<FailedLookCase> {};

TEST_P(FailedLook, IsARefusalThatSaysWhy) {
    const FailedLookCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("card.img");
    ASSERT_TRUE(writeBytes(image, QByteArray(4096, '\0')));
    const QString proc = dir.filePath("proc");
    ASSERT_TRUE(writeMadeUpProc(proc, proc + "/" + c.broken));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/block")) && QDir().mkpath(dir.filePath("dev")));
    platform::MediumUseQuery query;
    query.wait = std::chrono::milliseconds(0);
    query.roots.proc = proc.toStdString();
    query.roots.sys = dir.filePath("sys").toStdString();
    query.roots.dev = dir.filePath("dev").toStdString();

    const std::string path = image.toStdString();
    const std::vector<platform::MediumUser> users = platform::mediumUsers(path, query);
    EXPECT_FALSE(platform::certainlyInUse(users));
    const std::string answer = platform::describeUsers(path, users);
    EXPECT_EQ(answer.rfind("cannot tell whether " + path + " is in use: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(c.says), std::string::npos) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    MadeUpProc, FailedLook,
    testing::Values(
        FailedLookCase{"MountTableOfANamespace", "4242/mountinfo",
                       "the mount table of keeper (process 4242) cannot be read (Is a directory)"},
        FailedLookCase{"OpenFilesOfAProcess", "4242/fd",
                       "the open files of keeper (process 4242) cannot be read (Not a directory)"},
        FailedLookCase{"MappingsOfAProcess", "4242/maps",
                       "the memory mappings of keeper (process 4242) cannot be read (Is a "
                       "directory)"},
        FailedLookCase{"ActiveSwaps", "swaps", "the active swaps cannot be read (Is a directory)"},
        FailedLookCase{"ThisProcesssMountTable", "self/mountinfo",
                       "cannot be read (Is a directory)"}),
    [](const auto& p) { return std::string(p.param.name); });

// With no descriptor left, nothing of the machine can be read: the look says so.
TEST(FailedLookOfThisProcess, NoDescriptorsLeftIsARefusal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string image = dir.filePath("card.img").toStdString();
    ASSERT_TRUE(writeBytes(QString::fromStdString(image), QByteArray(4096, '\0')));
    platform::MediumUseQuery query;
    query.wait = std::chrono::milliseconds(0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> taken;
    rlimit few = before;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
        taken.push_back(fd);
    const std::string answer = platform::mediumInUse(image, query);
    for (int fd : taken)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    EXPECT_EQ(answer.rfind("cannot tell whether " + image + " is in use: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("(Too many open files)"), std::string::npos) << answer;
}

}  // namespace
