#include "platform/base/CheckedFormat.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

// One parsed conversion: the flags, width and precision as written, its length in bits for
// integers and its conversion letter.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    int bits = 32;
    char letter = 0;
    ConversionKind kind = ConversionKind::Signed;
};

bool isFlag(QChar c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

int readNumber(const QString& f, qsizetype& i) {
    int n = 0;
    while (i < f.size() && f[i].isDigit() && f[i].unicode() < 128) {
        n = n * 10 + (f[i].unicode() - '0');
        if (n > 4096)
            return -2;  // a width no text needs
        ++i;
    }
    return n;
}

// Parses the conversion that starts after the '%' at i; i ends after it.
std::optional<Conversion> parseConversion(const QString& f, qsizetype& i) {
    Conversion c;
    while (i < f.size() && isFlag(f[i]))
        c.flags += static_cast<char>(f[i++].unicode());
    if (i < f.size() && f[i].isDigit()) {
        c.width = readNumber(f, i);
        if (c.width < 0)
            return std::nullopt;
    }
    if (i < f.size() && f[i] == u'.') {
        ++i;
        c.precision = readNumber(f, i);
        if (c.precision < 0)
            return std::nullopt;
    }
    if (f.mid(i, 2) == QLatin1String("hh")) {
        c.bits = 8;
        i += 2;
    } else if (f.mid(i, 2) == QLatin1String("ll")) {
        c.bits = 64;
        i += 2;
    } else if (f.mid(i, 3) == QLatin1String("I64")) {
        c.bits = 64;
        i += 3;
    } else if (i < f.size() && f[i] == u'h') {
        c.bits = 16;
        ++i;
    } else if (i < f.size() && f[i] == u'l') {
        c.bits = 64;
        ++i;
    }
    if (i >= f.size() || f[i].unicode() >= 128)
        return std::nullopt;
    c.letter = static_cast<char>(f[i++].unicode());
    switch (c.letter) {
        case 'd':
        case 'i':
            c.kind = ConversionKind::Signed;
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            c.kind = ConversionKind::Unsigned;
            break;
        case 'c':
            c.kind = ConversionKind::Character;
            break;
        case 's':
            c.kind = ConversionKind::Text;
            break;
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            c.kind = ConversionKind::Real;
            break;
        default:
            return std::nullopt;
    }
    return c;
}

// The pieces of a format: literal text and conversions in order.
struct Piece {
    QString literal;
    std::optional<Conversion> conversion;
};

std::optional<std::vector<Piece>> parseFormat(const QString& f) {
    std::vector<Piece> pieces;
    QString literal;
    for (qsizetype i = 0; i < f.size();) {
        if (f[i] != u'%') {
            literal += f[i++];
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == u'%') {
            literal += u'%';
            ++i;
            continue;
        }
        auto c = parseConversion(f, i);
        if (!c)
            return std::nullopt;
        pieces.push_back({literal, std::nullopt});
        literal.clear();
        pieces.push_back({QString(), std::move(c)});
    }
    pieces.push_back({literal, std::nullopt});
    return pieces;
}

std::string numberSpec(const Conversion& c, const char* length, char letter) {
    std::string spec = "%" + c.flags;
    if (c.width >= 0)
        spec += std::to_string(c.width);
    if (c.precision >= 0) {
        spec += '.';
        spec += std::to_string(c.precision);
    }
    return spec + length + letter;
}

std::int64_t truncateSigned(std::int64_t v, int bits) {
    switch (bits) {
        case 8:
            return static_cast<std::int8_t>(v);
        case 16:
            return static_cast<std::int16_t>(v);
        case 32:
            return static_cast<std::int32_t>(v);
        default:
            return v;
    }
}

std::uint64_t truncateUnsigned(std::uint64_t v, int bits) {
    return bits >= 64 ? v : v & ((std::uint64_t{1} << bits) - 1);
}

QString padded(QString text, const Conversion& c) {
    if (c.precision >= 0 && text.size() > c.precision)
        text.truncate(c.precision);
    if (c.width > text.size()) {
        const QString fill(c.width - text.size(), u' ');
        text = c.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

// The spec is built here from a parsed conversion with the length that matches T, never taken
// from the text itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
QString printNumber(const std::string& spec, T value) {
    char buffer[4200];
    std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    return QString::fromLatin1(buffer);
}
#pragma GCC diagnostic pop

QString argumentAsText(const FormatArg& arg) {
    const auto& v = arg.value();
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return QString::number(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v))
        return QString::number(*u);
    return QString::number(std::get<double>(v));
}

QString convert(const Conversion& c, const FormatArg& arg) {
    const auto& v = arg.value();
    if (c.kind == ConversionKind::Text || std::holds_alternative<QString>(v))
        return padded(argumentAsText(arg), c);
    std::int64_t asSigned = 0;
    std::uint64_t asUnsigned = 0;
    double asReal = 0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        asSigned = *i;
        asUnsigned = static_cast<std::uint64_t>(*i);
        asReal = static_cast<double>(*i);
    } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
        asSigned = static_cast<std::int64_t>(*u);
        asUnsigned = *u;
        asReal = static_cast<double>(*u);
    } else {
        asReal = std::get<double>(v);
        asSigned = static_cast<std::int64_t>(asReal);
        asUnsigned = static_cast<std::uint64_t>(asSigned);
    }
    switch (c.kind) {
        case ConversionKind::Signed:
            return printNumber(numberSpec(c, "ll", 'd'),
                               static_cast<long long>(truncateSigned(asSigned, c.bits)));
        case ConversionKind::Unsigned:
            return printNumber(
                numberSpec(c, "ll", c.letter),
                static_cast<unsigned long long>(truncateUnsigned(asUnsigned, c.bits)));
        case ConversionKind::Character:
            return padded(QString(QChar(static_cast<char16_t>(asUnsigned & 0xFFFF))), c);
        case ConversionKind::Real:
            return printNumber(numberSpec(c, "", c.letter), asReal);
        case ConversionKind::Text:
            break;
    }
    return QString();
}

}  // namespace

std::optional<std::vector<ConversionKind>> formatConversions(const QString& format) {
    const auto pieces = parseFormat(format);
    if (!pieces)
        return std::nullopt;
    std::vector<ConversionKind> kinds;
    for (const Piece& p : *pieces)
        if (p.conversion)
            kinds.push_back(p.conversion->kind);
    return kinds;
}

QString formatText(const QString& format, std::span<const FormatArg> args) {
    const auto pieces = parseFormat(format);
    if (!pieces)
        return format;
    QString out;
    std::size_t next = 0;
    for (const Piece& p : *pieces) {
        if (!p.conversion) {
            out += p.literal;
            continue;
        }
        if (next < args.size())
            out += convert(*p.conversion, args[next]);
        ++next;
    }
    return out;
}

QString formatChecked(const QString& translated, const QString& english,
                      std::span<const FormatArg> args) {
    const auto wanted = formatConversions(english);
    const auto found = formatConversions(translated);
    if (found && wanted && *found == *wanted)
        return formatText(translated, args);
    return formatText(english, args);
}

}  // namespace platform
