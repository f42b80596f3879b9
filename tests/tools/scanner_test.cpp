// The generator of the English language file finds the source texts the program translates.
#include "tools/SourceTextScanner.h"

#include <gtest/gtest.h>

namespace {

// The same source is scanned twice: with default options only texts that reach a translating call
// count, and with control texts also the captions handed to widgets, menus and caption tables.
TEST(SourceTexts, LiteralsVariablesAndTables) {
    const QString source = QString::fromUtf8(R"cpp(
#include "not/a/text.h"
        // TranslateText("in a comment")
        const char* const kLong =
            "First line\n\n"
            "second \"quoted\" line";
        struct Row {
            const char* objectName;
            const char* caption;
            void (Form::*handler)();
        };
        constexpr Row kRows[] = {
            {"ButtonOne", "Recover\r\n&Photos", &Form::One},
            {"ButtonTwo", "&Help", &Form::Two},
        };
        QString TranslateText(const QString& source);
        QPushButton* addButton(QWidget* parent, const char* name, const char* caption, int result = 0) {
            auto* b = new QPushButton(QString::fromLatin1(caption), parent);
            b->setObjectName(name);
            return b;
        }
        void warn(const char* text) {
            ShowPromptDialog(TranslateText(text));
        }
        void f(int kind) {
            const char* base = "unknown disk #%d";
            if (kind == 1)
                base = "floppy disk #%d";
            show(TranslateText(QString::fromUtf8(kLong)), TranslateText(base));
            show(TranslateText(QStringLiteral("Read error")) + TranslateText(u8"Gr\u00fc\u00dfe"));
            DebugLog("TForm.f");
            auto* label = new QLabel("Select Action", this);
            label->setObjectName("LabelSelectAction");
            auto* button = new QPushButton(QString::fromLatin1(kRows[0].caption), this);
            menu->addAction(QIcon(":/icons/exit.png"), "E&xit");
            label->setToolTip(SourceText("Scan completed.\\nDone"));
            auto* raw = new QLabel(R"(C:\path)", this);
            addButton(this, "RetryBtn", "&Retry", 4);
            warn("Disk full");
            auto action = [this](QMenu* menu, const char* name, const char* caption) -> QAction* {
                return menu->addAction(QString::fromLatin1(caption));
            };
            action(file, "MenuSave", "&Save...");
            auto popup = [&](const char* name, const char* caption) { action(popupMenu, name, caption); };
            popup("PopupOpen", "&Open");
        }
    )cpp");
    TSourceScanOptions engine;
    EXPECT_EQ(ScanSourceTexts(source, engine),
              QStringList({"Disk full", "First line\n\nsecond \"quoted\" line", "unknown disk #%d",
                           "floppy disk #%d", "Read error", QString::fromUtf8("Grüße"),
                           "Scan completed.\\nDone"}));
    TSourceScanOptions gui;
    // Control texts add the captions, while the object names passed beside them must still stay
    // out.
    gui.controlTexts = true;
    const QStringList all = ScanSourceTexts(source, gui);
    // The table's caption keeps its decoded \r\n, and the raw literal keeps its backslash as
    // written, so C:\path has a single one.
    for (const char* text : {"Select Action", "Recover\r\n&Photos", "&Help", "E&xit", "C:\\path",
                             "&Retry", "&Save...", "&Open"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
    // Object names, the icon resource path, the log tag and the commented and included texts stay
    // out even here; RetryBtn and &Retry go to the same call and are told apart by the parameter
    // they fill.
    for (const char* text : {"ButtonOne", "LabelSelectAction", ":/icons/exit.png", "TForm.f",
                             "in a comment", "not/a/text.h", "RetryBtn", "MenuSave", "PopupOpen"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(text))) << text;
}

}  // namespace
