#include "tools/ResourceSource.h"

#include <QStringList>
#include <map>

namespace tools {
namespace {

using skarvel::AcceleratorTable;
using skarvel::DialogControl;
using skarvel::DialogTemplate;
using skarvel::MenuEntry;
using skarvel::MenuResource;
using skarvel::ToolbarResource;

struct Token {
    QString text;
    bool quoted = false;
};

// Splits a line into words and quoted texts; nothing with the reason on a bad quote.
std::optional<std::vector<Token>> tokenize(const QString& line, QString* error) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] != u'"') {
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace() && line[i] != u'"')
                ++i;
            tokens.push_back({line.mid(start, i - start), false});
            continue;
        }
        QString text;
        ++i;
        bool closed = false;
        while (i < line.size()) {
            const QChar c = line[i++];
            if (c == u'"') {
                closed = true;
                break;
            }
            if (c != u'\\') {
                text += c;
                continue;
            }
            if (i >= line.size())
                break;
            const QChar e = line[i++];
            if (e == u'n')
                text += u'\n';
            else if (e == u't')
                text += u'\t';
            else if (e == u'"' || e == u'\\')
                text += e;
            else {
                *error = QStringLiteral("unknown escape \\%1").arg(e);
                return std::nullopt;
            }
        }
        if (!closed) {
            *error = QStringLiteral("text without its closing quote");
            return std::nullopt;
        }
        tokens.push_back({text, true});
    }
    return tokens;
}

class Parser {
public:
    std::optional<ParsedResources> parse(const QString& text, QString* error) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (lineNo_ = 1; lineNo_ <= lines.size(); ++lineNo_) {
            const QString line = lines[lineNo_ - 1].trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            QString why;
            auto tokens = tokenize(line, &why);
            if (!tokens || !handle(*tokens, &why)) {
                *error = QStringLiteral("line %1: %2").arg(lineNo_).arg(why);
                return std::nullopt;
            }
        }
        if (block_ != Block::None) {
            *error = QStringLiteral("line %1: END missing at the end of the file").arg(lineNo_ - 1);
            return std::nullopt;
        }
        return std::move(parsed_);
    }

private:
    enum class Block { None, Dialog, Menu, Toolbar, Accelerators };

    bool word(const std::vector<Token>& t, std::size_t i, QString* out, QString* why) {
        if (i >= t.size() || t[i].quoted) {
            *why = QStringLiteral("word %1 missing").arg(i + 1);
            return false;
        }
        *out = t[i].text;
        return true;
    }
    bool quoted(const std::vector<Token>& t, std::size_t i, QString* out, QString* why) {
        if (i >= t.size() || !t[i].quoted) {
            *why = QStringLiteral("quoted text missing as word %1").arg(i + 1);
            return false;
        }
        *out = t[i].text;
        return true;
    }
    // An id or size; "-" gives unset when allowed.
    bool number(const std::vector<Token>& t, std::size_t i, int* out, QString* why,
                bool dashAllowed = false, int lowest = 0) {
        QString w;
        if (!word(t, i, &w, why))
            return false;
        if (dashAllowed && w == QLatin1String("-")) {
            *out = skarvel::kUnsetSize;
            return true;
        }
        bool ok = false;
        const int v = w.toInt(&ok);
        if (!ok || v < lowest || v > 65535) {
            *why = QStringLiteral("'%1' is not a number from %2 to 65535").arg(w).arg(lowest);
            return false;
        }
        *out = v;
        return true;
    }
    bool exactly(const std::vector<Token>& t, std::size_t n, QString* why) {
        if (t.size() == n)
            return true;
        *why = QStringLiteral("%1 words expected, %2 found").arg(n).arg(t.size());
        return false;
    }
    bool name(const QString& n, int id, QString* why) {
        if (n == QLatin1String("-"))
            return true;
        if (n.isEmpty() || !(n[0].isLetter() || n[0] == u'_')) {
            *why = QStringLiteral("'%1' is not a name").arg(n);
            return false;
        }
        for (QChar c : n)
            if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() > 127) {
                *why = QStringLiteral("'%1' is not a name").arg(n);
                return false;
            }
        auto [it, fresh] = ids_.emplace(n, id);
        if (!fresh && it->second != id) {
            *why = QStringLiteral("%1 is %2 already, not %3").arg(n).arg(it->second).arg(id);
            return false;
        }
        if (fresh)
            parsed_.names.emplace_back(n, id);
        return true;
    }
    template <typename Map>
    bool fresh(const Map& map, int id, const char* what, QString* why) {
        if (!map.contains(id))
            return true;
        *why = QStringLiteral("%1 %2 defined twice").arg(QLatin1String(what)).arg(id);
        return false;
    }

    bool handle(const std::vector<Token>& t, QString* why) {
        QString keyword;
        if (!word(t, 0, &keyword, why))
            return false;
        switch (block_) {
            case Block::None:
                return topLevel(keyword, t, why);
            case Block::Dialog:
                return dialogLine(keyword, t, why);
            case Block::Menu:
                return menuLine(keyword, t, why);
            case Block::Toolbar:
                return toolbarLine(keyword, t, why);
            case Block::Accelerators:
                return acceleratorLine(keyword, t, why);
        }
        return false;
    }

    bool topLevel(const QString& keyword, const std::vector<Token>& t, QString* why) {
        auto& r = parsed_.resources;
        int id = 0;
        QString n;
        if (keyword == QLatin1String("COMMAND"))
            return exactly(t, 3, why) && number(t, 1, &id, why, false, 1) && word(t, 2, &n, why) &&
                   name(n, id, why);
        if (keyword == QLatin1String("STRING")) {
            QString text;
            if (!exactly(t, 4, why) || !number(t, 1, &id, why, false, 1) || !word(t, 2, &n, why) ||
                !quoted(t, 3, &text, why) || !name(n, id, why) ||
                !fresh(r.strings, id, "string", why))
                return false;
            r.strings[id] = text;
            return true;
        }
        if (keyword == QLatin1String("DIALOG")) {
            DialogTemplate d;
            if (!exactly(t, 6, why) || !number(t, 1, &d.id, why, false, 1) ||
                !word(t, 2, &n, why) || !quoted(t, 3, &d.title, why) ||
                !number(t, 4, &d.width, why, true) || !number(t, 5, &d.height, why, true) ||
                !name(n, d.id, why) || !fresh(r.dialogs, d.id, "dialog", why))
                return false;
            current_ = d.id;
            r.dialogs[d.id] = std::move(d);
            block_ = Block::Dialog;
            return true;
        }
        if (keyword == QLatin1String("MENU")) {
            MenuResource m;
            if (!exactly(t, 3, why) || !number(t, 1, &m.id, why, false, 1) ||
                !word(t, 2, &n, why) || !name(n, m.id, why) || !fresh(r.menus, m.id, "menu", why))
                return false;
            current_ = m.id;
            r.menus[m.id] = std::move(m);
            block_ = Block::Menu;
            depth_ = 0;
            return true;
        }
        if (keyword == QLatin1String("TOOLBAR")) {
            ToolbarResource b;
            if (!exactly(t, 5, why) || !number(t, 1, &b.id, why, false, 1) ||
                !word(t, 2, &n, why) || !number(t, 3, &b.buttonWidth, why, false, 1) ||
                !number(t, 4, &b.buttonHeight, why, false, 1) || !name(n, b.id, why) ||
                !fresh(r.toolbars, b.id, "toolbar", why))
                return false;
            current_ = b.id;
            r.toolbars[b.id] = std::move(b);
            block_ = Block::Toolbar;
            return true;
        }
        if (keyword == QLatin1String("ACCELERATORS")) {
            AcceleratorTable a;
            if (!exactly(t, 3, why) || !number(t, 1, &a.id, why, false, 1) ||
                !word(t, 2, &n, why) || !name(n, a.id, why) ||
                !fresh(r.accelerators, a.id, "accelerator table", why))
                return false;
            current_ = a.id;
            r.accelerators[a.id] = std::move(a);
            block_ = Block::Accelerators;
            return true;
        }
        *why = QStringLiteral("unknown keyword %1").arg(keyword);
        return false;
    }

    bool dialogLine(const QString& keyword, const std::vector<Token>& t, QString* why) {
        if (keyword == QLatin1String("END"))
            return exactly(t, 1, why) && (block_ = Block::None, true);
        if (keyword != QLatin1String("CONTROL")) {
            *why = QStringLiteral("CONTROL or END expected in a dialog");
            return false;
        }
        DialogControl c;
        QString n;
        QString idWord;
        if (!exactly(t, 9, why) || !word(t, 1, &idWord, why))
            return false;
        if (idWord != QLatin1String("-1") && !number(t, 1, &c.id, why, false, 1))
            return false;
        if (!word(t, 2, &n, why) || !word(t, 3, &c.kind, why) || !quoted(t, 4, &c.text, why) ||
            !number(t, 5, &c.x, why, true) || !number(t, 6, &c.y, why, true) ||
            !number(t, 7, &c.width, why, true) || !number(t, 8, &c.height, why, true))
            return false;
        if (c.id == -1 && n != QLatin1String("-")) {
            *why = QStringLiteral("a control without id has no name");
            return false;
        }
        if (c.id != -1 && !name(n, c.id, why))
            return false;
        parsed_.resources.dialogs[current_].controls.push_back(std::move(c));
        return true;
    }

    bool menuLine(const QString& keyword, const std::vector<Token>& t, QString* why) {
        auto& entries = parsed_.resources.menus[current_].entries;
        if (keyword == QLatin1String("END")) {
            if (!exactly(t, 1, why))
                return false;
            if (depth_ == 0)
                block_ = Block::None;
            else
                --depth_;
            return true;
        }
        MenuEntry e;
        e.depth = depth_;
        if (keyword == QLatin1String("POPUP")) {
            if (!exactly(t, 2, why) || !quoted(t, 1, &e.text, why))
                return false;
            e.kind = MenuEntry::Kind::Popup;
            entries.push_back(std::move(e));
            ++depth_;
            return true;
        }
        if (depth_ == 0) {
            *why = QStringLiteral("menu entries belong in a POPUP");
            return false;
        }
        if (keyword == QLatin1String("SEPARATOR")) {
            e.kind = MenuEntry::Kind::Separator;
            entries.push_back(std::move(e));
            return exactly(t, 1, why);
        }
        if (keyword == QLatin1String("ITEM")) {
            if (!exactly(t, 3, why) || !number(t, 1, &e.command, why, false, 1) ||
                !quoted(t, 2, &e.text, why))
                return false;
            entries.push_back(std::move(e));
            return true;
        }
        *why = QStringLiteral("POPUP, ITEM, SEPARATOR or END expected in a menu");
        return false;
    }

    bool toolbarLine(const QString& keyword, const std::vector<Token>& t, QString* why) {
        auto& commands = parsed_.resources.toolbars[current_].commands;
        if (keyword == QLatin1String("END"))
            return exactly(t, 1, why) && (block_ = Block::None, true);
        if (keyword == QLatin1String("SEPARATOR")) {
            commands.push_back(0);
            return exactly(t, 1, why);
        }
        int command = 0;
        if (keyword != QLatin1String("BUTTON") || !exactly(t, 2, why) ||
            !number(t, 1, &command, why, false, 1)) {
            if (why->isEmpty())
                *why = QStringLiteral("BUTTON, SEPARATOR or END expected in a toolbar");
            return false;
        }
        commands.push_back(command);
        return true;
    }

    bool acceleratorLine(const QString& keyword, const std::vector<Token>& t, QString* why) {
        if (keyword == QLatin1String("END"))
            return exactly(t, 1, why) && (block_ = Block::None, true);
        skarvel::AcceleratorEntry e;
        if (keyword != QLatin1String("KEY")) {
            *why = QStringLiteral("KEY or END expected in an accelerator table");
            return false;
        }
        if (!exactly(t, 3, why) || !quoted(t, 1, &e.key, why) ||
            !number(t, 2, &e.command, why, false, 1))
            return false;
        parsed_.resources.accelerators[current_].entries.push_back(std::move(e));
        return true;
    }

    ParsedResources parsed_;
    std::map<QString, int> ids_;
    Block block_ = Block::None;
    int current_ = 0;
    int depth_ = 0;
    qsizetype lineNo_ = 0;
};

// A C string literal of the text's UTF-8 bytes; every byte outside printable ASCII (and the
// characters a literal must escape) as a three-digit octal escape.
QByteArray literal(const QString& text) {
    QByteArray out = "\"";
    for (char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            out += static_cast<char>(b);
        } else {
            char esc[5];
            esc[0] = '\\';
            esc[1] = static_cast<char>('0' + ((b >> 6) & 7));
            esc[2] = static_cast<char>('0' + ((b >> 3) & 7));
            esc[3] = static_cast<char>('0' + (b & 7));
            esc[4] = 0;
            out += esc;
        }
    }
    return out + "\"";
}

QByteArray num(int v) {
    return QByteArray::number(v);
}

const char* menuKind(MenuEntry::Kind kind) {
    switch (kind) {
        case MenuEntry::Kind::Popup:
            return "BuiltinMenuEntry::Popup";
        case MenuEntry::Kind::Separator:
            return "BuiltinMenuEntry::Separator";
        case MenuEntry::Kind::Item:
            break;
    }
    return "BuiltinMenuEntry::Item";
}

}  // namespace

std::optional<ParsedResources> parseResourceSource(const QString& text, QString* error) {
    return Parser().parse(text, error);
}

QByteArray resourceIdsHeader(const ParsedResources& parsed) {
    QByteArray out =
        "#pragma once\n// Made by mkstringtable from the resource source; do not edit.\n\n"
        "namespace skarvel::res {\n\n";
    for (const auto& [n, id] : parsed.names)
        out += "inline constexpr int " + n.toUtf8() + " = " + num(id) + ";\n";
    return out + "\n}  // namespace skarvel::res\n";
}

namespace {

// The arrays of a table in an unnamed namespace, then the table itself named tableName.
QByteArray tableArrays(const ParsedResources& parsed, const QByteArray& tableName) {
    const auto& r = parsed.resources;
    QByteArray out = "namespace {\n\n";

    out += "const BuiltinString kStrings[] = {\n";
    for (const auto& [id, text] : r.strings)
        out += "    {" + num(id) + ", " + literal(text) + "},\n";
    if (r.strings.empty())
        out += "    {0, \"\"},\n";
    out += "};\n\n";

    QByteArray controls = "const BuiltinControl kControls[] = {\n";
    QByteArray dialogs = "const BuiltinDialog kDialogs[] = {\n";
    int first = 0;
    for (const auto& [id, d] : r.dialogs) {
        for (const auto& c : d.controls)
            controls += "    {" + num(c.id) + ", " + literal(c.kind) + ", " + literal(c.text) +
                        ", " + num(c.x) + ", " + num(c.y) + ", " + num(c.width) + ", " +
                        num(c.height) + "},\n";
        dialogs += "    {" + num(id) + ", " + literal(d.title) + ", " + num(d.width) + ", " +
                   num(d.height) + ", " + num(first) + ", " + num(int(d.controls.size())) + "},\n";
        first += int(d.controls.size());
    }
    const int controlCount = first;
    if (first == 0)
        controls += "    {0, \"\", \"\", 0, 0, 0, 0},\n";
    if (r.dialogs.empty())
        dialogs += "    {0, \"\", 0, 0, 0, 0},\n";
    out += controls + "};\n" + dialogs + "};\n\n";

    QByteArray entries = "const BuiltinMenuEntry kMenuEntries[] = {\n";
    QByteArray menus = "const BuiltinMenu kMenus[] = {\n";
    first = 0;
    for (const auto& [id, m] : r.menus) {
        for (const auto& e : m.entries)
            entries += "    {" + QByteArray(menuKind(e.kind)) + ", " + num(e.depth) + ", " +
                       num(e.command) + ", " + literal(e.text) + "},\n";
        menus += "    {" + num(id) + ", " + num(first) + ", " + num(int(m.entries.size())) + "},\n";
        first += int(m.entries.size());
    }
    const int entryCount = first;
    if (first == 0)
        entries += "    {BuiltinMenuEntry::Item, 0, 0, \"\"},\n";
    if (r.menus.empty())
        menus += "    {0, 0, 0},\n";
    out += entries + "};\n" + menus + "};\n\n";

    QByteArray buttons = "const int kToolbarButtons[] = {\n";
    QByteArray toolbars = "const BuiltinToolbar kToolbars[] = {\n";
    first = 0;
    for (const auto& [id, b] : r.toolbars) {
        for (int c : b.commands)
            buttons += "    " + num(c) + ",\n";
        toolbars += "    {" + num(id) + ", " + num(b.buttonWidth) + ", " + num(b.buttonHeight) +
                    ", " + num(first) + ", " + num(int(b.commands.size())) + "},\n";
        first += int(b.commands.size());
    }
    const int buttonCount = first;
    if (first == 0)
        buttons += "    0,\n";
    if (r.toolbars.empty())
        toolbars += "    {0, 0, 0, 0, 0},\n";
    out += buttons + "};\n" + toolbars + "};\n\n";

    QByteArray keys = "const BuiltinKey kKeys[] = {\n";
    QByteArray tables = "const BuiltinAccelerators kAccelerators[] = {\n";
    first = 0;
    for (const auto& [id, a] : r.accelerators) {
        for (const auto& e : a.entries)
            keys += "    {" + literal(e.key) + ", " + num(e.command) + "},\n";
        tables +=
            "    {" + num(id) + ", " + num(first) + ", " + num(int(a.entries.size())) + "},\n";
        first += int(a.entries.size());
    }
    const int keyCount = first;
    if (first == 0)
        keys += "    {\"\", 0},\n";
    if (r.accelerators.empty())
        tables += "    {0, 0, 0},\n";
    out += keys + "};\n" + tables + "};\n\n";

    out += "}  // namespace\n\n";
    out += "const ResourceTable " + tableName + " = {\n" +
           "    kResourceTableMark, kResourceTableLayout,\n" + "    kStrings, " +
           num(int(r.strings.size())) + ",\n" + "    kControls, " + num(controlCount) + ",\n" +
           "    kDialogs, " + num(int(r.dialogs.size())) + ",\n" + "    kMenuEntries, " +
           num(entryCount) + ",\n" + "    kMenus, " + num(int(r.menus.size())) + ",\n" +
           "    kToolbarButtons, " + num(buttonCount) + ",\n" + "    kToolbars, " +
           num(int(r.toolbars.size())) + ",\n" + "    kKeys, " + num(keyCount) + ",\n" +
           "    kAccelerators, " + num(int(r.accelerators.size())) + ",\n" + "};\n";
    return out;
}

}  // namespace

QByteArray builtinTableSource(const ParsedResources& parsed) {
    return "// Made by mkstringtable from the resource source; do not edit.\n"
           "#include \"wiper/resources/BuiltinTable.h\"\n\nnamespace skarvel::builtin {\n\n" +
           tableArrays(parsed, "kBuiltinTable") + "\n}  // namespace skarvel::builtin\n";
}

QByteArray languageLibrarySource(const ParsedResources& parsed) {
    return "// Made by mkstringtable from a translated resource source; do not edit.\n"
           "#include \"wiper/resources/BuiltinTable.h\"\n\nnamespace skarvel::builtin {\n\n" +
           tableArrays(parsed, "kLanguageTable") +
           "\n}  // namespace skarvel::builtin\n\n"
           "// The library's one entry: its table.\n"
           "extern \"C\" __attribute__((visibility(\"default\"))) const "
           "skarvel::builtin::ResourceTable* SkarvelLanguageResources();\n"
           "const skarvel::builtin::ResourceTable* SkarvelLanguageResources() {\n"
           "    return &skarvel::builtin::kLanguageTable;\n}\n";
}

}  // namespace tools
