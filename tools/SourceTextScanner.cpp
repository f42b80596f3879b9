#include "tools/SourceTextScanner.h"

#include "recovery/engine/Translation.h"
#include "recovery/engine/winifile.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <vector>

namespace {

struct Token {
    enum Kind { Ident, String, Punct } kind;
    QString text;       // identifier or punctuation
    std::string bytes;  // value of a string literal
};

bool isIdentStart(QChar c) {
    return c.isLetter() || c == '_';
}
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

// Resolves the escape sequences of an ordinary (not raw) literal body to its bytes.
std::string decodeLiteral(const QString& body) {
    std::string out;
    auto putCodePoint = [&out](char32_t cp) { out += QString::fromUcs4(&cp, 1).toStdString(); };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out += QString(c).toStdString();
            continue;
        }
        const QChar e = body[++i];
        switch (e.unicode()) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x': {
                unsigned v = 0;
                while (i + 1 < body.size() && isxdigit(body[i + 1].toLatin1()))
                    v = v * 16 + static_cast<unsigned>(QString(body[++i]).toUInt(nullptr, 16));
                out += static_cast<char>(v & 0xFF);
                break;
            }
            case 'u':
            case 'U': {
                const int digits = e == 'u' ? 4 : 8;
                const char32_t cp = body.mid(i + 1, digits).toUInt(nullptr, 16);
                i += digits;
                putCodePoint(cp);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e.unicode() - '0');
                    for (int n = 0;
                         n < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7';
                         ++n)
                        v = v * 8 + static_cast<unsigned>(body[++i].unicode() - '0');
                    out += static_cast<char>(v & 0xFF);
                } else {
                    out += QString(e).toStdString();  // \\ \" \' \?
                }
        }
    }
    return out;
}

std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool lineStart = true;
    while (i < n) {
        const QChar c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {  // preprocessor line, with its continuations
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n')
                    ++i;
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const qsizetype end = s.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c.isDigit()) {  // numbers, with digit separators
            while (i < n && (isIdentChar(s[i]) || s[i] == '.' || s[i] == '\''))
                ++i;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            const QString word = s.mid(i, j - i);
            const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
            if ((prefix || word == "R" || word == "u8R" || word == "uR" || word == "UR" ||
                 word == "LR") &&
                j < n && (s[j] == '"' || s[j] == '\'')) {
                i = j;
                if (word.endsWith('R') && s[j] == '"') {
                    // Raw literal: R"delim( ... )delim"
                    const qsizetype open = s.indexOf('(', j);
                    const QString delim = s.mid(j + 1, open - j - 1);
                    const QString close = ')' + delim + '"';
                    const qsizetype end = s.indexOf(close, open);
                    const qsizetype stop = end < 0 ? n : end;
                    Token t{Token::String, {}, s.mid(open + 1, stop - open - 1).toStdString()};
                    tokens.push_back(std::move(t));
                    i = end < 0 ? n : end + close.size();
                }
                continue;  // an ordinary literal follows and is read below
            }
            tokens.push_back(Token{Token::Ident, word, {}});
            i = j;
            continue;
        }
        if (c == '"' || c == '\'') {
            qsizetype j = i + 1;
            while (j < n && s[j] != c && s[j] != '\n') {
                if (s[j] == '\\')
                    ++j;
                ++j;
            }
            if (c == '"')
                tokens.push_back(Token{Token::String, {}, decodeLiteral(s.mid(i + 1, j - i - 1))});
            i = j + 1;
            continue;
        }
        if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            tokens.push_back(Token{Token::Punct, "::", {}});
            i += 2;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '>') {
            tokens.push_back(Token{Token::Punct, "->", {}});
            i += 2;
            continue;
        }
        tokens.push_back(Token{Token::Punct, QString(c), {}});
        ++i;
    }
    // Adjacent literals are one literal.
    std::vector<Token> merged;
    for (Token& t : tokens) {
        if (t.kind == Token::String && !merged.empty() && merged.back().kind == Token::String)
            merged.back().bytes += t.bytes;
        else
            merged.push_back(std::move(t));
    }
    return merged;
}

const QSet<QString> kControlCalls = {"setText",     "setWindowTitle", "setToolTip", "setTitle",
                                     "addAction",   "addMenu",        "QLabel",     "QPushButton",
                                     "QToolButton", "QAction",        "QMenu"};
// Literals inside these are not texts (icons, key sequences, names of objects).
const QSet<QString> kNotTexts = {
    "QIcon",         "QPixmap",  "QKeySequence",  "QImage",      "QUrl",     "QColor",     "QFont",
    "setObjectName", "DebugLog", "setStyleSheet", "QStringList", "property", "setProperty"};

// Words that may stand before a call (any other identifier there makes it a declaration).
const QSet<QString> kBeforeCalls = {"return", "new", "else", "throw", "co_return", "co_yield"};

// The index one past the parenthesis that closes the one at open.
std::size_t matchingParen(const std::vector<Token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        if (t[k].kind != Token::Punct)
            continue;
        if (t[k].text == "(")
            ++depth;
        else if (t[k].text == ")" && --depth == 0)
            return k + 1;
    }
    return t.size();
}

// The literals a variable of the file is set from: "name = literal" anywhere in the file.
void literalsAssignedTo(const std::vector<Token>& t, const QString& name, QStringList& out) {
    for (std::size_t k = 0; k + 2 < t.size(); ++k)
        if (t[k].kind == Token::Ident && t[k].text == name && t[k + 1].text == "=" &&
            t[k + 2].kind == Token::String)
            out << QString::fromStdString(t[k + 2].bytes);
}

// The inner brace groups of "Type name[] = { {...}, {...} }" tables of a struct type: for each
// row, the tokens of each element (split at the commas of the row's own level).
using Row = std::vector<std::vector<const Token*>>;
std::vector<Row> tableRows(const std::vector<Token>& t, const QString& type) {
    std::vector<Row> rows;
    for (std::size_t k = 0; k + 2 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || t[k].text != type || t[k + 1].kind != Token::Ident)
            continue;
        // Up to the brace that opens the table, through "[]", "[6]" and "=".
        std::size_t a = k + 2;
        while (a < t.size() && (t[a].text == "[" || t[a].text == "]" || t[a].text == "=" ||
                                (t[a].kind == Token::Ident && t[a - 1].text == "[")))
            ++a;
        if (a >= t.size() || t[a].text != "{" || t[a - 1].text != "=")
            continue;
        int depth = 0;
        Row row;
        for (std::size_t b = a; b < t.size(); ++b) {
            const QString& p = t[b].kind == Token::Punct ? t[b].text : QString();
            if (p == "{" || p == "(") {
                ++depth;
                if (depth == 2 && p == "{") {
                    row.assign(1, {});
                    continue;
                }
            } else if (p == "}" || p == ")") {
                --depth;
                if (depth == 1 && p == "}") {
                    rows.push_back(row);
                    continue;
                }
                if (depth == 0)
                    break;
            } else if (depth == 2 && p == ",") {
                row.emplace_back();
                continue;
            }
            if (depth >= 2 && !row.empty())
                row.back().push_back(&t[b]);
        }
    }
    return rows;
}

// The literals of a struct member in the file's tables of that struct: the member's position
// among the fields of "struct S { ... }" picks the element of every row.
void literalsOfMember(const std::vector<Token>& t, const QString& member, QStringList& out) {
    for (std::size_t k = 0; k + 2 < t.size(); ++k) {
        if (t[k].text != "struct" || t[k + 1].kind != Token::Ident || t[k + 2].text != "{")
            continue;
        int depth = 0;
        int field = 0;
        int position = -1;
        for (std::size_t a = k + 2; a < t.size(); ++a) {
            const QString& p = t[a].kind == Token::Punct ? t[a].text : QString();
            if (p == "{" || p == "(")
                ++depth;
            else if (p == "}" || p == ")") {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && p == ";")
                ++field;
            else if (t[a].kind == Token::Ident && t[a].text == member && position < 0)
                position = field;
        }
        if (position < 0)
            continue;
        for (const Row& row : tableRows(t, t[k + 1].text)) {
            if (static_cast<int>(row.size()) <= position)
                continue;
            for (const Token* tok : row[static_cast<std::size_t>(position)])
                if (tok->kind == Token::String)
                    out << QString::fromStdString(tok->bytes);
        }
    }
}

// The elements of the argument list that opens at the parenthesis at open, split at its own
// commas.
std::vector<std::vector<std::size_t>> arguments(const std::vector<Token>& t, std::size_t open) {
    std::vector<std::vector<std::size_t>> args(1);
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        const QString& p = t[k].kind == Token::Punct ? t[k].text : QString();
        if (p == "(" || p == "{" || p == "[") {
            if (++depth == 1)
                continue;
        } else if (p == ")" || p == "}" || p == "]") {
            if (--depth == 0)
                break;
        } else if (depth == 1 && p == ",") {
            args.emplace_back();
            continue;
        }
        args.back().push_back(k);
    }
    return args;
}

// The name of a function or lambda whose parameter list opens at the parenthesis at open:
// "name(" or "auto name = [captures](". Empty when there is none.
QString functionNameAt(const std::vector<Token>& t, std::size_t open) {
    if (open == 0)
        return {};
    const Token& before = t[open - 1];
    if (before.kind == Token::Ident)
        return before.text;
    if (before.text != "]")
        return {};
    int depth = 0;
    for (std::size_t k = open - 1; k > 0; --k) {
        if (t[k].text == "]" && t[k].kind == Token::Punct)
            ++depth;
        else if (t[k].text == "[" && t[k].kind == Token::Punct && --depth == 0)
            return k >= 2 && t[k - 1].text == "=" && t[k - 2].kind == Token::Ident ? t[k - 2].text
                                                                                   : QString();
    }
    return {};
}

// A function (or lambda) of the file whose body holds the token at pos and that has a
// parameter named name: the literals given for that parameter by the file's calls of the
// function, following a parameter passed on to another such function a few levels deep.
void literalsPassedAs(const std::vector<Token>& t, std::size_t pos, const QString& name,
                      QStringList& out, int level = 0) {
    if (level > 4)
        return;
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
        if (t[k].text != "(" || t[k].kind != Token::Punct)
            continue;
        const QString function = functionNameAt(t, k);
        if (function.isEmpty())
            continue;
        const std::size_t close = matchingParen(t, k);  // one past ")"
        // Up to the body: const, override, noexcept, mutable, "-> Type*".
        std::size_t body = close;
        while (body < t.size() && body < close + 8 && t[body].text != "{" &&
               (t[body].kind == Token::Ident || t[body].text == "->" || t[body].text == "*" ||
                t[body].text == "&" || t[body].text == "::"))
            ++body;
        if (body >= t.size() || t[body].text != "{" || body > pos)
            continue;
        int depth = 0;
        std::size_t end = body;
        for (; end < t.size(); ++end) {
            if (t[end].text == "{" && t[end].kind == Token::Punct)
                ++depth;
            else if (t[end].text == "}" && t[end].kind == Token::Punct && --depth == 0)
                break;
        }
        if (pos >= end)
            continue;
        // The parameter's position: the last identifier of each declaration before any "=".
        int position = -1;
        const auto params = arguments(t, k);
        for (std::size_t p = 0; p < params.size() && position < 0; ++p) {
            QString last;
            for (std::size_t i : params[p]) {
                if (t[i].text == "=")
                    break;
                if (t[i].kind == Token::Ident)
                    last = t[i].text;
            }
            if (last == name)
                position = static_cast<int>(p);
        }
        if (position < 0)
            continue;
        for (std::size_t c = 0; c + 1 < t.size(); ++c) {
            if (c + 1 == k || t[c].kind != Token::Ident || t[c].text != function ||
                t[c + 1].text != "(")
                continue;
            const auto args = arguments(t, c + 1);
            if (static_cast<int>(args.size()) <= position)
                continue;
            for (std::size_t i : args[static_cast<std::size_t>(position)]) {
                if (t[i].kind == Token::String) {
                    out << QString::fromStdString(t[i].bytes);
                } else if (t[i].kind == Token::Ident && t[i].text != name && t[i + 1].text != "(" &&
                           t[i + 1].text != "::" && t[i - 1].text != "." && t[i - 1].text != "->") {
                    literalsPassedAs(t, c, t[i].text, out, level + 1);
                } else if (t[i].kind == Token::Ident && t[i].text == name && t[i + 1].text != "(") {
                    // The same name passed on from an enclosing function of the same shape.
                    if (c < body || c > end)
                        literalsPassedAs(t, c, name, out, level + 1);
                }
            }
        }
        return;
    }
}

}  // namespace

QStringList ScanSourceTexts(const QString& source, const TSourceScanOptions& options) {
    const std::vector<Token> t = tokenize(source);
    QStringList found;
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || t[k + 1].text != "(")
            continue;
        // A declaration or definition of the function itself is no call.
        if (k > 0 && t[k - 1].kind == Token::Ident && !kBeforeCalls.contains(t[k - 1].text))
            continue;
        const QString& call = t[k].text;
        const bool translate = call == "TranslateText" || call == "SourceText";
        if (!translate && !(options.controlTexts && kControlCalls.contains(call)))
            continue;
        const std::size_t end = matchingParen(t, k + 1);
        int skipDepth = 0;  // inside a nested call whose literals are no texts
        int depth = 0;
        for (std::size_t a = k + 2; a + 1 < end; ++a) {
            const Token& tok = t[a];
            if (tok.kind == Token::Punct && tok.text == "(") {
                ++depth;
                if (skipDepth == 0 && a > 0 && t[a - 1].kind == Token::Ident &&
                    kNotTexts.contains(t[a - 1].text))
                    skipDepth = depth;
                continue;
            }
            if (tok.kind == Token::Punct && tok.text == ")") {
                if (skipDepth == depth)
                    skipDepth = 0;
                --depth;
                continue;
            }
            if (skipDepth != 0)
                continue;
            if (tok.kind == Token::String) {
                found << QString::fromStdString(tok.bytes);
            } else if (tok.kind == Token::Ident && t[a + 1].text != "(" && t[a + 1].text != "::") {
                if (t[a - 1].text == "." || t[a - 1].text == "->") {
                    literalsOfMember(t, tok.text, found);
                } else {
                    if (translate)
                        literalsAssignedTo(t, tok.text, found);
                    literalsPassedAs(t, a, tok.text, found);
                }
            }
        }
    }
    found.removeDuplicates();
    return found;
}

bool IsGuiFolder(const QString& folder) {
    const QString last = QDir::cleanPath(folder).section('/', -1);
    return last == QLatin1String("app") || last == QLatin1String("qt");
}

std::map<QString, QString> ScanSourceTree(const QString& root, const QStringList& folders) {
    std::map<QString, QString> texts;
    const QDir base(root);
    for (const QString& folder : folders) {
        QStringList files;
        QDirIterator it(base.filePath(folder), {"*.cpp", "*.h"}, QDir::Files);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString relative = base.relativeFilePath(path);
            TSourceScanOptions options;
            options.controlTexts = IsGuiFolder(folder);
            for (const QString& text :
                 ScanSourceTexts(QString::fromUtf8(file.readAll()), options)) {
                const QString key = EscapeLineBreaks(TrimBlanks(text));
                if (key.isEmpty() || key == "-")
                    continue;
                texts.emplace(key, relative);
            }
        }
    }
    return texts;
}
