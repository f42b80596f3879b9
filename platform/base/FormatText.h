#pragma once
// The one formatter for texts that may come from language files. A format is data, not code:
// every conversion is checked against the argument given for it, and a conversion without a
// fitting argument is copied to the result as it stands instead of reading a wrong value.
//
// Conversions: %[-][0][width][.precision](d|u|x|X|s|f|%). As in the original program's
// formatting, %f without a precision shows two decimals, with the system's decimal separator;
// a precision on %d pads with zeros (%.5d), on %s cuts the text (%-20.20s).

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

using FormatArg = std::variant<std::int64_t, std::uint64_t, double, QString>;

QString FormatText(const QString& format, std::initializer_list<FormatArg> args);

// Helpers that pick the argument kind from the C++ type.
inline FormatArg fmtInt(std::int64_t v) {
    return FormatArg{v};
}
inline FormatArg fmtUInt(std::uint64_t v) {
    return FormatArg{v};
}
inline FormatArg fmtFloat(double v) {
    return FormatArg{v};
}
inline FormatArg fmtStr(const QString& v) {
    return FormatArg{v};
}
