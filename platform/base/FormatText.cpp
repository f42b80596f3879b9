/*
 * A printf-like formatter that walks the format once, copying text and turning each %-conversion
 * into a Spec. It renders the conversion against the next unused argument. An argument is consumed
 * only when it renders, so a mismatched conversion is copied as written and the same argument is
 * offered to the following one. render picks the representation, digitsWithPrecision adds minimum
 * digits, and pad applies the width.
 */
#include "platform/base/FormatText.h"

#include <QLocale>
#include <vector>

namespace {

struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    QChar conversion;
};

// Zero fill applies only to right-aligned text, and a leading minus stays in front. Example: %05d
// with -42 gives "-" + "42" padded to 4 with zeros, that is "-0042".
QString pad(QString text, const Spec& spec) {
    if (spec.width > text.size()) {
        const QChar fill = (spec.zeroPad && !spec.leftAlign) ? QChar('0') : QChar(' ');
        if (spec.leftAlign) {
            text = text.leftJustified(spec.width, ' ');
        } else if (fill == QChar('0') && (text.startsWith('-'))) {
            text = '-' + text.mid(1).rightJustified(spec.width - 1, '0');
        } else {
            text = text.rightJustified(spec.width, fill);
        }
    }
    return text;
}

// Precision is a minimum digit count that does not include the sign. Example: %.5d with -42 gives
// "-00042".
QString digitsWithPrecision(QString digits, int precision) {
    bool negative = digits.startsWith('-');
    if (negative)
        digits.remove(0, 1);
    if (precision > digits.size())
        digits = digits.rightJustified(precision, '0');
    return negative ? '-' + digits : digits;
}

// Renders one conversion; false when the argument does not fit it.
bool render(const Spec& spec, const FormatArg& arg, QString& out) {
    const char c = spec.conversion.toLatin1();
    switch (c) {
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            QString digits;
            if (const auto* i = std::get_if<std::int64_t>(&arg)) {
                if (c == 'd') {
                    digits = QString::number(*i);
                } else {
                    // A negative value under %u or %x shows its 64-bit two's-complement bits.
                    // Example: -1 with %x gives "ffffffffffffffff".
                    digits = QString::number(static_cast<std::uint64_t>(*i), c == 'u' ? 10 : 16);
                }
            } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
                digits = QString::number(*u, (c == 'x' || c == 'X') ? 16 : 10);
            } else {
                return false;
            }
            if (c == 'X')
                digits = digits.toUpper();
            out = pad(digitsWithPrecision(digits, spec.precision), spec);
            return true;
        }
        case 's': {
            const auto* s = std::get_if<QString>(&arg);
            if (s == nullptr)
                return false;
            QString text = *s;
            if (spec.precision >= 0)
                text.truncate(spec.precision);
            // Text is never zero-filled, so %05s pads with spaces.
            Spec noZero = spec;
            noZero.zeroPad = false;
            out = pad(text, noZero);
            return true;
        }
        case 'f': {
            double value = 0;
            if (const auto* d = std::get_if<double>(&arg)) {
                value = *d;
            } else if (const auto* i = std::get_if<std::int64_t>(&arg)) {
                value = static_cast<double>(*i);
            } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
                value = static_cast<double>(*u);
            } else {
                return false;
            }
            // The system locale supplies the decimal separator; group separators are left out so
            // that digits stay contiguous.
            QLocale locale = QLocale::system();
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            out = pad(locale.toString(value, 'f', spec.precision >= 0 ? spec.precision : 2), spec);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

QString FormatText(const QString& format, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> list(args);
    std::size_t next = 0;
    QString result;
    result.reserve(format.size() + 16);
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format[i];
        if (ch != '%') {
            result += ch;
            continue;
        }
        // %% always yields one percent sign and takes no argument.
        if (i + 1 < n && format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Parse the conversion.
        qsizetype j = i + 1;
        Spec spec;
        while (j < n && (format[j] == '-' || format[j] == '0')) {
            if (format[j] == '-')
                spec.leftAlign = true;
            if (format[j] == '0')
                spec.zeroPad = true;
            ++j;
        }
        auto number = [&](int& target) {
            int value = 0;
            bool any = false;
            // Digits stop once the value reaches 1000, so a width or precision stays below 10000.
            // Example: in %12345d the reading stops at 1234, and '5' becomes the conversion
            // character, which fails, so "%12345" is copied as written.
            while (j < n && format[j].isDigit() && value < 1000) {
                value = value * 10 + format[j].digitValue();
                any = true;
                ++j;
            }
            if (any)
                target = value;
            return any;
        };
        number(spec.width);
        if (j < n && format[j] == '.') {
            ++j;
            spec.precision = 0;
            number(spec.precision);
        }
        // A format that ends inside a conversion, such as a trailing "%" or "%5", is copied
        // unchanged from the percent sign on.
        if (j >= n) {
            result += format.mid(i);
            break;
        }
        spec.conversion = format[j];
        QString rendered;
        if (next < list.size() && render(spec, list[next], rendered)) {
            result += rendered;
            ++next;
        } else {
            result += format.mid(i, j - i + 1);  // left as written: no fitting argument
        }
        // The loop's increment then moves past the conversion character.
        i = j;
    }
    return result;
}
