#pragma once
// printf-style formatting of texts that come from resources a translator wrote. The format is
// never handed to the C library: each conversion takes the next argument, whose type it knows,
// so a text with a wrong or missing conversion cannot read beyond the arguments. A translated
// text is used only when its conversions are the English text's, in the same order; otherwise
// the English text is formatted.
//
// Conversions understood: %d %i %u %x %X %o %c %s %f %e %g %% with the flags "-+ #0", a width,
// a precision and the length modifiers h, hh, l, ll, I64; anything else makes a text malformed.
// Any thread may call these functions.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace platform {

// One argument of a formatted text.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(const QString& v) : value_(v) {}
    FormatArg(const char* v) : value_(QString::fromUtf8(v)) {}

    const std::variant<std::int64_t, std::uint64_t, double, QString>& value() const {
        return value_;
    }

private:
    std::variant<std::int64_t, std::uint64_t, double, QString> value_;
};

// What a conversion consumes.
enum class ConversionKind { Signed, Unsigned, Character, Real, Text };

// The conversions of a format in order, or nothing when the format is malformed.
std::optional<std::vector<ConversionKind>> formatConversions(const QString& format);

// The format filled with the arguments. Arguments beyond the conversions are ignored; a
// conversion without an argument shows nothing. An integer shown by %s, or a text by %d, shows
// its own value. A malformed format comes back as it stands.
QString formatText(const QString& format, std::span<const FormatArg> args);
inline QString formatText(const QString& format, std::initializer_list<FormatArg> args) {
    return formatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}

// The translated text formatted when its conversions match the English text's, else the English
// text formatted.
QString formatChecked(const QString& translated, const QString& english,
                      std::span<const FormatArg> args);
inline QString formatChecked(const QString& translated, const QString& english,
                             std::initializer_list<FormatArg> args) {
    return formatChecked(translated, english,
                         std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace platform
