#include "recovery/app/program.h"

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Prompt.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtPrompt.h"
#include "platform/qt/QtShellOpen.h"
#include "platform/qt/QtTranslations.h"
#include "recovery/app/ReportOpenFailure.h"
#include "recovery/app/aboutdlg.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/inputdlg.h"
#include "recovery/app/lang.h"
#include "recovery/app/langdlg.h"
#include "recovery/app/mainform.h"
#include "recovery/app/propdlg.h"
#include "recovery/app/retrydlg.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "recovery/app/statusdlg.h"
#include "recovery/app/version.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"

#include <unistd.h>
#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The program's own units, set up in the order the program lists them and finalised in
// reverse order when the run ends.
class TUnits {
public:
    explicit TUnits(const QString& programFile) {
        VersionInitialize(programFile);
        LangInitialize();
        PdiskioInitialize();
        LdiskioInitialize();
    }
    ~TUnits() {
        LdiskioFinalize();
        PdiskioFinalize();
        LangFinalize();
        VersionFinalize();
    }
    TUnits(const TUnits&) = delete;
    TUnits& operator=(const TUnits&) = delete;
};

// The debug log lives to the end of the run.
class TDebugOutputLifetime {
public:
    TDebugOutputLifetime() { DebugOutput = std::make_unique<TDebugBox>(); }
    ~TDebugOutputLifetime() { DebugOutput.reset(); }
    TDebugOutputLifetime(const TDebugOutputLifetime&) = delete;
    TDebugOutputLifetime& operator=(const TDebugOutputLifetime&) = delete;
};

// The forms of the application, each reachable through its global; freed in reverse order of
// creation at the end of the run, or earlier through Free.
class TApplicationForms {
public:
    explicit TApplicationForms(std::function<void(QWidget*)> created)
        : created_(std::move(created)) {}
    ~TApplicationForms() {
        while (!forms_.empty()) {
            forms_.back().clearGlobal();
            forms_.pop_back();
        }
    }
    TApplicationForms(const TApplicationForms&) = delete;
    TApplicationForms& operator=(const TApplicationForms&) = delete;

    template <class T>
    void CreateForm(T*& global) {
        auto form = std::make_unique<T>();
        global = form.get();
        forms_.push_back(Entry{std::move(form), [&global] { global = nullptr; }});
        if (created_)
            created_(global);
    }

    void Free(QWidget* form) {
        for (auto it = forms_.begin(); it != forms_.end(); ++it) {
            if (it->form.get() != form)
                continue;
            it->clearGlobal();
            forms_.erase(it);
            return;
        }
    }

    std::vector<QWidget*> all() const {
        std::vector<QWidget*> list;
        for (const Entry& e : forms_)
            list.push_back(e.form.get());
        return list;
    }

private:
    struct Entry {
        std::unique_ptr<QWidget> form;
        std::function<void()> clearGlobal;
    };
    std::vector<Entry> forms_;
    std::function<void(QWidget*)> created_;
};

// Activates the stored language, or the only one, or the one the user picks.
void ChooseLanguage(TApplicationForms& forms) {
    Translation->LoadLanguageList(QString::fromStdString(platform::programFolder()));
    if (Translation->LanguageCount() == 0)
        return;

    struct FreeLanguageDialog {
        TApplicationForms& forms;
        ~FreeLanguageDialog() { forms.Free(LanguageDialog); }
    } freeDialog{forms};

    if (Translation->SwitchToLanguage(Translation->ReadLanguageBaseId()))
        return;
    bool switched = false;
    if (Translation->LanguageCount() == 1) {
        switched = Translation->SwitchToLanguageIndex(0);
    } else {
        int index = -1;
        if (LanguageDialog->Execute(index))
            switched = Translation->SwitchToLanguageIndex(index);
    }
    if (switched)
        Translation->WriteLanguageBaseId(Translation->ActiveBaseId());
}

void ShowUsage() {
    platform::PromptRequest request;
    request.caption = QString::fromLatin1(kUsageCaption);
    request.text = QString::fromLatin1(kUsageText);
    request.icon = platform::PromptIcon::None;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = false;
    platform::showPrompt(request);
}

}  // namespace

TCommandLineResult HandleCommandLine(const QStringList& params) {
    if (!params.isEmpty() && params.first() == QLatin1String("/?")) {
        ShowUsage();
        return TCommandLineResult::EndProgram;
    }
    bool noDebug = false;
    for (const QString& param : params) {
        const QString name = param.toUpper();
        if (name == QLatin1String("LANGREMOVE")) {
            return Translation->RemoveLanguageKey() ? TCommandLineResult::EndProgram
                                                    : TCommandLineResult::EndWithFailure;
        }
        if (name == QLatin1String("TRANSLTEST")) {
            Translation->TestMode = true;
        } else if (name == QLatin1String("NODEBUG")) {
            noDebug = true;
        }
    }
    if (!noDebug) {
        // No folder of the user's own, no log.
        const QString folder = DebugLogFolder();
        if (!folder.isEmpty())
            DebugOutput->Open(folder + "DEBUG file Tembrix " + VersionFull + ".txt");
    }
    return TCommandLineResult::Continue;
}

int RunTembrix(int argc, char** argv, const TRunHooks& hooks) {
    // The application object exists before the units start, so that their messages can be
    // shown as boxes.
    std::optional<QApplication> ownApplication;
    if (QCoreApplication::instance() == nullptr)
        ownApplication.emplace(argc, argv);
    // Qt's own buttons and dialogs (Yes, No, the file dialogs) speak the desktop's language.
    QTranslator qtTexts;
    InstallQtTranslations(qtTexts, QLocale::system());
    ScopedQtPromptHandler prompts;
    ScopedQtFileDialogHandler fileDialogs;
    ScopedQtShellOpenHandlers shellOpeners(ReportOpenFailure);

    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);

    TUnits units(hooks.programFile.isEmpty() ? QStringLiteral("/proc/self/exe")
                                             : hooks.programFile);
    TDebugOutputLifetime debugOutput;
    switch (HandleCommandLine(params)) {
        case TCommandLineResult::Continue:
            break;
        case TCommandLineResult::EndProgram:
            return 0;
        case TCommandLineResult::EndWithFailure:
            return 1;
    }
    DebugLog(QStringLiteral("Productname %1  Version %2").arg("Tembrix", VersionFull));

    TApplicationForms forms(hooks.formCreated);
    forms.CreateForm(MainForm);
    forms.CreateForm(FormScreen1);
    forms.CreateForm(LanguageDialog);
    forms.CreateForm(AboutDialog);
    forms.CreateForm(StatusDialogForm);
    forms.CreateForm(RetryAbortIgnoreDlg);
    forms.CreateForm(DirSelectDialog);
    forms.CreateForm(ItemPropertiesDialog);
    forms.CreateForm(InputForm);
    forms.CreateForm(FormScreen2);

    // The results window stays hidden until a recovery starts; the user begins on page one.
    // It stands behind the language question before any language is active: its title shows
    // the product, not the placeholders of its source text, which the translation reads later.
    {
        const TTranslation::ProductTitleScope productTitle(*Translation, *FormScreen1);
        FormScreen1->show();
        ChooseLanguage(forms);
    }

    DebugLog(QStringLiteral("Tembrix ThreadID: %1").arg(static_cast<qint64>(::gettid())));

    for (QWidget* form : forms.all())
        Translation->TranslateComponent(form);

    if (hooks.beforeMessageLoop)
        hooks.beforeMessageLoop();
    if (!hooks.runMessageLoop)
        return 0;
    return QApplication::exec();
}
