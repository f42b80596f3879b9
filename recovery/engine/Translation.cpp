#include "recovery/engine/Translation.h"

#include "platform/desktop/Prompt.h"
#include "recovery/engine/winifile.h"

#include <QDir>
#include <QFileInfo>
#include <set>

namespace {

const QString kInfoSection = QStringLiteral("languageinfo");
const QString kContentSection = QStringLiteral("content");

const TTranslationBase* g_inForce = nullptr;

// The source name of a content line ("s12"): its number, or -1 for any other name.
qint64 sourceIndexOf(const QString& name) {
    if (name.size() < 2 || (name[0] != 's' && name[0] != 'S'))
        return -1;
    bool ok = false;
    const qint64 index = name.mid(1).toLongLong(&ok, 10);
    // Only the plain decimal form names an entry ("s5", not "s05" or "s+5").
    if (!ok || index < 0 || name.mid(1) != QString::number(index))
        return -1;
    return index;
}

}  // namespace

std::int32_t CharsetFromName(const QString& name) {
    struct Charset {
        const char* name;
        std::int32_t value;
    };
    static constexpr Charset kCharsets[] = {
        {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
        {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
        {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
        {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
        {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
        {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
        {"OEM_CHARSET", 255}};
    for (const Charset& c : kCharsets)
        if (name == QLatin1String(c.name))
            return c.value;
    return 1;
}

QString EscapeLineBreaks(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

QString UnescapeLineBreaks(const QString& text) {
    // A "\r\n" pair written by a translator means one line break, not two.
    QString out = text;
    out.replace(QLatin1String("\\r\\n"), QLatin1String("\n"));
    out.replace(QLatin1String("\\r"), QLatin1String("\n"));
    out.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return out;
}

QString ExpandPlaceholders(const QString& text, const TProductTexts& product) {
    QString out = text;
    out.replace(QLatin1String("$productnameshort$"), product.productNameShort);
    out.replace(QLatin1String("$productnamelong$"), product.productNameLong);
    out.replace(QLatin1String("$companyname$"), product.companyName);
    out.replace(QLatin1String("$companytype$"), product.companyType);
    out.replace(QLatin1String("$version$"), product.version);
    out.replace(QLatin1String("$website$"), QLatin1Char(' ') + product.website);
    return out;
}

bool IsPlainLanguageName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

TTranslationBase::TTranslationBase() = default;

TTranslationBase::~TTranslationBase() {
    if (g_inForce == this)
        g_inForce = nullptr;
}

TLanguageInfo TTranslationBase::ReadLanguageInfo(const TWideCustomIniFile& file) {
    const QString& s = kInfoSection;
    TLanguageInfo info;
    info.baseId = file.ReadInteger(s, "baseid", 0);
    info.msLangId = file.ReadInteger(s, "mslangid", 0);
    info.shortName = file.ReadString(s, "sname", "English");
    info.displayName = file.ReadString(s, "dname", "English");
    info.charset = CharsetFromName(file.ReadString(s, "Charset", "DEFAULT_CHARSET"));
    info.defaultFont = file.ReadString(s, "DefaultFont", "Times New Roman");
    info.replacementCount = 0;
    for (int i = 0; i < static_cast<int>(info.fontReplacements.size()); ++i) {
        TFontReplacement& r = info.fontReplacements[static_cast<std::size_t>(i)];
        const QString n = QString::number(i);
        r.fromName = file.ReadString(s, "ReplaceFontFrom" + n, QString());
        r.toName = file.ReadString(s, "ReplaceFontTo" + n, QString());
        r.enlargement = file.ReadInteger(s, "ReplaceFontTo" + n + "Enlargement", 0);
        r.removeBold = file.ReadBool(s, "ReplaceFontTo" + n + "RemoveBold", false);
        if (!r.fromName.isEmpty())
            ++info.replacementCount;
    }
    info.helpPage = file.ReadString(s, "helppage", "english\\recovery.htm");
    info.driverHelpPage = file.ReadString(s, "helppage_drv", "english\\userguide.htm#start");
    info.helpEnabled = file.ReadBool(s, "enableHelp", true);
    info.wizardEnabled = file.ReadBool(s, "enableWizard", true);
    info.stringCount = file.ReadInteger(s, "appendstringid", 0);
    info.encoded = file.ReadBool(s, "Encoded", false);
    info.checksum = file.ReadInteger(s, "Checksum", 0);
    return info;
}

bool TTranslationBase::LoadLanguageList(const QString& folder) {
    const QDir dir(folder);
    // Sorted by name, so that the list has the same order on every run.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.lif")},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::Readable, QDir::Name);
    bool listed = false;
    for (const QFileInfo& file : files) {
        const TWideMemIniFile ini(file.absoluteFilePath());
        if (!ini.Loaded())
            continue;
        const QString displayName = ini.ReadString(kInfoSection, "dname", QString());
        if (displayName.isEmpty() || !IsPlainLanguageName(displayName))
            continue;
        languages_.push_back(Entry{file.absoluteFilePath(), ReadLanguageInfo(ini)});
        listed = true;
    }
    return listed;
}

bool TTranslationBase::GetLanguageInfo(int index, TLanguageInfo& info) const {
    if (index < 0 || index >= LanguageCount())
        return false;
    info = languages_[static_cast<std::size_t>(index)].info;
    return true;
}

QString TTranslationBase::LanguageFile(int index) const {
    if (index < 0 || index >= LanguageCount())
        return {};
    return languages_[static_cast<std::size_t>(index)].path;
}

int TTranslationBase::IndexOfBaseId(std::int32_t baseId) const {
    for (int i = 0; i < LanguageCount(); ++i)
        if (languages_[static_cast<std::size_t>(i)].info.baseId == baseId)
            return i;
    return -1;
}

bool TTranslationBase::SwitchToLanguage(std::int32_t baseId) {
    if (activeBaseId_ != 0)
        return false;
    const int index = IndexOfBaseId(baseId);
    if (index < 0)
        return false;
    const Entry& entry = languages_[static_cast<std::size_t>(index)];
    activeBaseId_ = baseId;
    activeInfo_ = entry.info;
    loadStrings(entry.path);
    return true;
}

bool TTranslationBase::SwitchToLanguageIndex(int index) {
    if (index < 0 || index >= LanguageCount())
        return false;
    return SwitchToLanguage(languages_[static_cast<std::size_t>(index)].info.baseId);
}

void TTranslationBase::loadStrings(const QString& path) {
    const TWideMemIniFile file(path);
    strings_.Clear();
    values_.clear();
    const std::int32_t count = file.ReadInteger(kInfoSection, "appendstringid", 0);

    // The entries 0 .. count-1 that the file really holds, in ascending order: a count far
    // beyond the file's contents costs nothing, a negative one lists none.
    std::set<qint64> indexes;
    for (const QString& name : file.ReadSection(kContentSection)) {
        const qint64 index = sourceIndexOf(name);
        if (index >= 0 && index < count)
            indexes.insert(index);
    }
    for (const qint64 index : indexes) {
        const QString n = QString::number(index);
        const QString source = file.ReadStringW(kContentSection, "s" + n, QString());
        if (source.isEmpty())
            continue;
        const std::string key = source.toStdString();
        if (strings_.FindKey(key) != nullptr)
            continue;  // the first entry of a text wins
        try {
            values_.push_back(file.ReadStringW(kContentSection, "d" + n, QString()));
            strings_.Insert(key, &values_.back());
        } catch (const EHashTableError&) {
            values_.pop_back();  // the table is full: this entry stays untranslated
        }
    }
}

QString TTranslationBase::Translate(const QString& source) const {
    const QString trimmed = TrimBlanks(source);
    if (trimmed.isEmpty() || activeBaseId_ == 0)
        return trimmed;
    const QString key = EscapeLineBreaks(trimmed);
    QString result = trimmed;
    if (const TStringTable::Record* rec = strings_.FindKey(key.toStdString()))
        result = UnescapeLineBreaks(*static_cast<const QString*>(rec->value));
    else if (TestMode)
        reportMissing(key);
    return ExpandPlaceholders(result, Product);
}

void TTranslationBase::reportMissing(const QString& key) const {
    platform::PromptRequest request;
    request.caption = QStringLiteral("Translation ERROR!");
    request.text = QStringLiteral("translation string not found (check lif-file): ") + key;
    request.icon = platform::PromptIcon::None;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = false;
    platform::showPrompt(request);
}

TFontSpec TTranslationBase::MapFont(TFontSpec font) const {
    const bool active = activeBaseId_ != 0;
    font.charset = active ? activeInfo_.charset : 0;
    if (!active)
        return font;
    const int count = std::min<int>(activeInfo_.replacementCount,
                                    static_cast<int>(activeInfo_.fontReplacements.size()));
    for (int i = 0; i < count; ++i) {
        const TFontReplacement& r = activeInfo_.fontReplacements[static_cast<std::size_t>(i)];
        if (font.name != r.fromName)
            continue;
        font.name = r.toName.isEmpty() ? activeInfo_.defaultFont : r.toName;
        font.size += r.enlargement;
        if (r.removeBold)
            font.bold = false;
    }
    return font;
}

void SetTranslationInForce(const TTranslationBase* translation) {
    g_inForce = translation;
}

const TTranslationBase* TranslationInForce() {
    return g_inForce;
}
