#include "support/MacAppFixture.h"

#include "mac/app/MyApp.h"
#include "mac/engine/Lang.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
void ensureApplication() {
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "mac_app_tests";
    static char* argv[] = {name, nullptr};
    static MyApp* app = new MyApp(argc, argv);
    (void)app;
}
}  // namespace

MacApp::MacApp()
    : oldConfigHome_(qgetenv("XDG_CONFIG_HOME")),
      recordAlerts_([this](const AlertRequest& r) {
          alerts.push_back(r);
          if (answers.empty())
              return 0;
          const int a = answers.front();
          answers.pop_front();
          return a;
      }),
      recordLog_([this](const QString& line) { log << line; }) {
    ensureApplication();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    platform::setProgramFolder(buildBin().toStdString());
    Lang::sharedInstance().setTable({});
}

MacApp::~MacApp() {
    Lang::sharedInstance().setTable({});
    platform::setProgramFolder({});
    if (oldConfigHome_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
}

std::unique_ptr<KEPController> MacApp::start() {
    auto control = std::make_unique<KEPController>(nullptr);
    control->awakeFromNib();
    return control;
}

void MacApp::useGerman() {
    Lang::sharedInstance().loadTable(buildBin(), {"de-DE"});
    ASSERT_EQ(Lang::sharedInstance().language(), "de");
}

QString MacApp::defaultsFile() const {
    return platform::macUserDefaultsFile();
}

void MacApp::storeDefaults(const QByteArray& lines) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(defaultsFile()).absolutePath()));
    QFile f(defaultsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\n" + lines);
}

QStringList MacApp::alertTitles() const {
    QStringList titles;
    for (const AlertRequest& a : alerts)
        titles << a.title;
    return titles;
}
