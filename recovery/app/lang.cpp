#include "recovery/app/lang.h"

#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "recovery/app/version.h"

std::unique_ptr<TTranslation> Translation;

namespace {
const QString kLanguageBaseIdValue = QStringLiteral("LanguageBaseID");
}

bool TTranslation::LoadLanguageList(const QString& folder) {
    // Language files are not read yet: the interface stays in English.
    (void)folder;
    languageCount_ = 0;
    return false;
}

bool TTranslation::SwitchToLanguage(std::int32_t baseId) {
    (void)baseId;
    return false;
}

bool TTranslation::SwitchToLanguageIndex(int index) {
    if (index < 0 || index >= languageCount_)
        return false;
    return false;
}

void TTranslation::TranslateComponent(QObject* component) {
    (void)component;
}

std::int32_t TTranslation::ReadLanguageBaseId() {
    return platform::currentUserRegistry()
        .readInteger(RegistryKeyPath, kLanguageBaseIdValue)
        .value_or(0);
}

bool TTranslation::WriteLanguageBaseId(std::int32_t baseId) {
    if (platform::currentUserRegistry().writeInteger(RegistryKeyPath, kLanguageBaseIdValue, baseId))
        return true;
    reportRegistryError();
    return false;
}

bool TTranslation::RemoveLanguageKey() {
    platform::Registry& registry = platform::currentUserRegistry();
    // Without a version the key path names the parent of every version's key: then only the
    // value kept directly there is removed, never the keys of the other versions.
    const bool removed = VersionFull.isEmpty()
                             ? registry.deleteValue(RegistryKeyPath, kLanguageBaseIdValue)
                             : registry.deleteKey(RegistryKeyPath);
    if (!removed)
        reportRegistryError();
    return removed;
}

void TTranslation::reportRegistryError() {
    platform::PromptRequest request;
    request.caption = QStringLiteral("Error");
    request.text = QStringLiteral("Could not write to registry: ") +
                   platform::currentUserRegistry().lastError();
    request.icon = platform::PromptIcon::Error;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = true;
    platform::showPrompt(request);
}

void LangInitialize() {
    Translation = std::make_unique<TTranslation>();
}

void LangFinalize() {
    Translation.reset();
}
