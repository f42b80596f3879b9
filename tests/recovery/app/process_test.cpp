// The program as a user starts it: its own process, its own configuration folder.
#include "platform/desktop/IniRegistry.h"

#include "support/AppTestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Each test runs the built program in its own process, with its configuration and state homes in
// fresh temporary folders, so the registry file and the logs the test reads are the ones this run
// uses.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, its path is empty and the program would look
        // elsewhere for its registry, so the test stops here.
        ASSERT_TRUE(config.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program create its forms without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_STATE_HOME", state.path());
        process.setProcessEnvironment(env);
        // The working folder is a temporary folder of its own, so the tests can check that the
        // program leaves nothing in it.
        process.setWorkingDirectory(dir.path());
        process.setProgram(tembrixBinary());
    }
    void TearDown() override {
        // A test that fails before the program ends would leave it running, so it is killed here
        // and given up to 10 seconds to finish.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Both the test's IniRegistry and the program use this file under the temporary configuration
    // home.
    QString registryFile() const { return config.filePath("tembrix/registry.ini"); }

    QTemporaryDir config;
    QTemporaryDir state;
    TempWorkingDir dir;
    QProcess process;
};

TEST_F(ProgramProcess, LangRemoveDeletesOnlyThisVersionsKeyAndEnds) {
    {
        // The registry object lives in its own scope, so it is gone before the program starts.
        platform::IniRegistry reg(registryFile());
        ASSERT_TRUE(
            reg.writeInteger("\\SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3", "LanguageBaseID", 1031));
        // A second version's key must survive, showing that only the running version's key is
        // removed.
        ASSERT_TRUE(
            reg.writeInteger("\\SOFTWARE\\Pellmark\\Tembrix\\3.2.0.1", "LanguageBaseID", 1036));
    }
    process.setArguments({"LANGREMOVE"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QByteArray ini = readAll(registryFile());
    EXPECT_FALSE(ini.contains("3.3.0.3")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("3.2.0.1")) << ini.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());  // no log file
}

TEST_F(ProgramProcess, StartsWithItsStoredLanguageAndRuns) {
    {
        platform::IniRegistry reg(registryFile());
        ASSERT_TRUE(
            reg.writeInteger("\\SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3", "LanguageBaseID", 1033));
    }
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    // The message loop runs once the thread id is logged, after every form was created.
    const QString log = state.filePath("tembrix/DEBUG file Tembrix 3.3.0.3.txt");
    // The log is checked every 200 ms for up to 60 seconds, and the wait stops early if the
    // program exits by itself.
    QDeadlineTimer deadline(60000);
    while (!readAll(log).contains("Tembrix ThreadID: ") && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        process.waitForFinished(200);
    const QByteArray text = readAll(log);
    EXPECT_TRUE(text.contains("Productname Tembrix  Version 3.3.0.3")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tembrix ThreadID: ")) << text.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running)
        << "the program ended by itself: " << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());  // nothing in the current folder
    // If terminate does not end the program within 10 seconds, TearDown kills it.
    process.terminate();
    process.waitForFinished(10000);
}

}  // namespace
