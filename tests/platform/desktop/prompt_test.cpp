// Prompts held back while code that must not open a box runs (no application in this process:
// they are shown when the outermost scope ends).

#include "platform/desktop/Prompt.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// An empty caption lets an open DeferredPrompts scope put its own file name in its place, as the
// expected list shows.
platform::PromptRequest message(const char* caption, const char* text) {
    platform::PromptRequest r;
    r.caption = QString::fromLatin1(caption);
    r.text = QString::fromLatin1(text);
    return r;
}

TEST(DeferredPrompts, ShownAfterTheOutermostScopeInOrderEachOnceWithTheScopesCaption) {
    std::vector<std::pair<QString, QString>> shown;
    // The handler stands in for the dialog box, recording each request and answering Ok.
    const platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
        shown.emplace_back(r.caption, r.text);
        return platform::PromptResult::Ok;
    });
    {
        const platform::DeferredPrompts outer(QStringLiteral("Raw00001.TIF"));
        // While deferred, the call answers Ok at once without reaching the handler.
        EXPECT_EQ(platform::showPrompt(message("", "first")), platform::PromptResult::Ok);
        {
            const platform::DeferredPrompts inner(QStringLiteral("Raw00002.TIF"));
            platform::showPrompt(message("", "second"));
            platform::showPrompt(message("", "second"));  // still waiting: dropped
            platform::showPrompt(message("Own caption", "third"));
        }
        platform::showPrompt(message("", "second"));  // another file's
        EXPECT_TRUE(shown.empty()) << "nothing is shown while a scope lives";
    }
    // The inner scope's end shows nothing; all four come out in call order when the outer one
    // ends, and the later "second" is kept because it carries the outer scope's caption.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Raw00001.TIF", "first"},
        {"Raw00002.TIF", "second"},
        {"Own caption", "third"},
        {"Raw00001.TIF", "second"},
    };
    EXPECT_EQ(shown, expected);

    shown.clear();
    // With no scope open the prompt reaches the handler at once and its empty caption stays empty.
    platform::showPrompt(message("", "at once"));
    EXPECT_EQ(shown, (std::vector<std::pair<QString, QString>>{{"", "at once"}}));
}

}  // namespace
