// The access helper's answers to requests it must refuse, served in this process over a
// socket pair against a made-up machine (nothing is opened), and the broker's reading of what
// the launcher answers when no helper runs (a dismissed question, no authorisation, no
// launcher).

#include "platform/devices/AccessHelper.h"
#include "platform/devices/HelperAccessBroker.h"
#include "platform/devices/HelperProtocol.h"
#include "support/MadeUpMachine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <sstream>

using namespace platform;

namespace {

// One refused request: the helper's arguments, the exit status expected from runAccessHelper and a
// text its reply must contain, which may also start with "@".
struct HelperCase {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the made-up dev folder
    int exitStatus;
    std::string reason;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const HelperCase& c, std::ostream* os) {
    *os << c.what;
}

class HelperRefusal : public ::testing::TestWithParam<HelperCase> {};

// Each case gets a fresh made-up machine, and an argument such as "@/sdb" becomes the fake dev
// folder followed by "/sdb".
TEST_P(HelperRefusal, AnswersWithTheReason) {
    FakeBlockTree t;
    buildMadeUpMachine(t);
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        if (!a.empty() && a[0] == '@')
            a = t.roots().dev + a.substr(1);
    int pair[2];
    // The pair stands in for the connection to the broker: the helper answers on theirs and the
    // test reads on ours.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    FileHandle ours(pair[0]);
    FileHandle theirs(pair[1]);
    std::ostringstream err;
    EXPECT_EQ(runAccessHelper(args, theirs.get(), t.roots(), err), GetParam().exitStatus);
    // The helper's end is closed once it has answered, before the reply is read.
    theirs.close();
    auto reply = receiveReply(ours.get());
    // Every refusal still sends a reply, marked not granted and with no descriptor.
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->granted);
    EXPECT_EQ(reply->fd.get(), -1);
    std::string reason = GetParam().reason;
    if (!reason.empty() && reason[0] == '@')
        reason = t.roots().dev + reason.substr(1);
    EXPECT_NE(reply->reason.find(reason), std::string::npos) << reply->reason;
}

// Requests that do not parse end with kHelperBadRequest: no arguments, an unknown mode, or numbers
// not written as major:minor. Requests that parse but break a rule end with kHelperRefused. The
// cases are the start-up disk, a mounted partition asked for writing, and a node that is not, or
// is no longer, that of the given numbers.
INSTANTIATE_TEST_SUITE_P(
    Requests, HelperRefusal,
    ::testing::Values(
        HelperCase{"NoArguments", {}, kHelperBadRequest, "did not understand"},
        HelperCase{
            "UnknownMode", {"erase", "@/sdb", "8:16"}, kHelperBadRequest, "did not understand"},
        HelperCase{"BadNumber", {"read", "@/sdb", "8-16"}, kHelperBadRequest, "did not understand"},
        HelperCase{"StartUpDisk",
                   {"read", "@/nvme0n1", "259:0"},
                   kHelperRefused,
                   "@/nvme0n1 is on the start-up disk"},
        HelperCase{"MountedForWriting",
                   {"write", "@/sdc1", "8:33"},
                   kHelperRefused,
                   "is mounted on /media/user/CARD"},
        HelperCase{"NodeOfAnotherDevice",
                   {"read", "@/sdc", "8:16"},
                   kHelperRefused,
                   "@/sdc is not the node of device 8:16"},
        HelperCase{"NodeOutsideTheDeviceFolder",
                   {"read", "/etc/shadow", "8:16"},
                   kHelperRefused,
                   "/etc/shadow is not the node of device 8:16"},
        // The made-up node is a plain file, as a swapped node would be.
        HelperCase{"NodeNoLongerTheDevice",
                   {"read", "@/sdb", "8:16"},
                   kHelperRefused,
                   "@/sdb is no longer the device that was chosen"}),
    [](const auto& p) { return std::string(p.param.what); });

// /dev/null opened for writing is not a socket, so the helper answers with kHelperBadRequest and
// explains itself on the error stream.
TEST(AccessHelper, RunByHandSaysItIsAHelper) {
    FakeBlockTree t;
    FileHandle notASocket(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    std::ostringstream err;
    EXPECT_EQ(runAccessHelper({"read", "/dev/sdb", "8:16"}, notASocket.get(), t.roots(), err),
              kHelperBadRequest);
    EXPECT_NE(err.str().find("is not run by hand"), std::string::npos);
}

// One outcome of the launcher: its command line, the answer the broker must give and a text its
// message must contain.
struct LauncherCase {
    const char* what;
    std::vector<std::string> launcher;
    BrokerAnswer answer;
    std::string says;
};

// As for HelperCase, names the case in failure output.
void PrintTo(const LauncherCase& c, std::ostream* os) {
    *os << c.what;
}

class LauncherAnswer : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(LauncherAnswer, BecomesTheBrokersAnswer) {
    // The helper path need not exist, since no launcher in these cases runs it; in the sh cases
    // the word after the script becomes the shell's $0.
    HelperAccessBroker broker("/usr/libexec/tembrix/tembrix-access-helper", GetParam().launcher);
    // Whatever the launcher does, the message names the node and mode, and no descriptor comes
    // back.
    auto result = broker.requestAccess({"/dev/sdb", AccessMode::Write, 8, 16});
    EXPECT_EQ(result.answer, GetParam().answer);
    EXPECT_EQ(result.fd.get(), -1);
    EXPECT_NE(result.message.find("/dev/sdb for writing"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(GetParam().says), std::string::npos) << result.message;
}

// A shell stands in for pkexec, ending as pkexec does without running the helper.
INSTANTIATE_TEST_SUITE_P(Launchers, LauncherAnswer,
                         ::testing::Values(LauncherCase{"QuestionDismissed",
                                                        {"/bin/sh", "-c", "exit 126", "pkexec"},
                                                        BrokerAnswer::Cancelled,
                                                        "was cancelled"},
                                           LauncherCase{"NotAuthorised",
                                                        {"/bin/sh", "-c", "exit 127", "pkexec"},
                                                        BrokerAnswer::Refused,
                                                        "not authorised"},
                                           LauncherCase{"LauncherMissing",
                                                        {"/nonexistent/pkexec"},
                                                        BrokerAnswer::Failed,
                                                        "/nonexistent/pkexec cannot be started"},
                                           LauncherCase{"HelperSaysNothing",
                                                        {"/bin/sh", "-c", "exit 3", "pkexec"},
                                                        BrokerAnswer::Failed,
                                                        "exit status 3"}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
