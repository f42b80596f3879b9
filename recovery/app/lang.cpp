#include "recovery/app/lang.h"

#include "platform/desktop/Prompt.h"
#include "platform/desktop/Registry.h"
#include "recovery/app/version.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTranslator>
#include <QTreeView>
#include <QVariant>
#include <QWidget>

std::unique_ptr<TTranslation> Translation;

namespace {
const QString kLanguageBaseIdValue = QStringLiteral("LanguageBaseID");

bool keepsItsTexts(const QObject* object) {
    const QVariant flag = object->property("translate");
    return flag.isValid() && !flag.toBool();
}
}  // namespace

void TTranslation::TranslateComponent(QObject* component) {
    // A status bar shows the state of the program (counts, progress), never a caption: its
    // panels are left as the program sets them.
    if (component == nullptr || qobject_cast<QStatusBar*>(component) != nullptr)
        return;
    if (!keepsItsTexts(component))
        translateOne(component);
    // A copy: translating may add helper children to a control.
    const QObjectList children = component->children();
    for (QObject* child : children)
        TranslateComponent(child);
}

void TTranslation::translateOne(QObject* component) {
    auto* widget = qobject_cast<QWidget*>(component);
    if (widget != nullptr && !widget->toolTip().isEmpty())
        widget->setToolTip(Translate(widget->toolTip()));

    if (auto* action = qobject_cast<QAction*>(component)) {
        // A menu's own action carries the menu's title, which the menu translates.
        const QString text = action->text();
        if (action->isSeparator() || action->menu() != nullptr || text.isEmpty() ||
            text == QLatin1String("-"))
            return;
        // A shortcut shown after a tab is no part of the caption.
        const qsizetype tab = text.indexOf('\t');
        action->setText(tab < 0 ? Translate(text) : Translate(text.left(tab)) + text.mid(tab));
        return;
    }
    if (widget == nullptr)
        return;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        if (!menu->title().isEmpty() && menu->title() != QLatin1String("-"))
            menu->setTitle(Translate(menu->title()));
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        mapWidgetFont(label);
        if (!label->text().isEmpty())
            label->setText(Translate(label->text()));
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (qobject_cast<QCheckBox*>(button) != nullptr ||
            qobject_cast<QRadioButton*>(button) != nullptr)
            return;
        mapWidgetFont(button);
        if (!button->text().isEmpty())
            button->setText(Translate(button->text()));
        return;
    }
    if (widget->isWindow()) {
        mapWidgetFont(widget);
        if (!widget->windowTitle().isEmpty())
            widget->setWindowTitle(Translate(widget->windowTitle()));
        return;
    }
    if (qobject_cast<QTreeView*>(widget) != nullptr)
        mapWidgetFont(widget);
}

TTranslation::ProductTitleScope::ProductTitleScope(const TTranslation& translation, QWidget& window)
    : window_(window), source_(window.windowTitle()) {
    window_.setWindowTitle(ExpandPlaceholders(source_, translation.Product));
}

TTranslation::ProductTitleScope::~ProductTitleScope() {
    window_.setWindowTitle(source_);
}

QFont TTranslation::MapFont(const QFont& font) const {
    TFontSpec spec;
    spec.name = font.family();
    spec.size = font.pointSize();
    spec.bold = font.bold();
    const TFontSpec mapped = MapFont(spec);
    QFont result = font;
    if (mapped.name != spec.name)
        result.setFamily(mapped.name);
    // A font sized in pixels has no point size to enlarge.
    if (spec.size > 0 && mapped.size != spec.size)
        result.setPointSize(std::max(1, mapped.size));
    if (mapped.bold != spec.bold)
        result.setBold(mapped.bold);
    return result;
}

void TTranslation::mapWidgetFont(QWidget* widget) const {
    const QFont mapped = MapFont(widget->font());
    // Only a font the language changes is set, so that the others keep following their parent.
    if (mapped != widget->font())
        widget->setFont(mapped);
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
    Translation->Product.version = VersionShort;
    SetTranslationInForce(Translation.get());
}

void LangFinalize() {
    SetTranslationInForce(nullptr);
    Translation.reset();
}
