#pragma once
// Lets GoogleTest print Qt strings, byte arrays and string lists as text in failure messages, and
// a table case (a parameter with a `name`) by its name, in failures and in the list of tests.
// Every test program includes this header before anything else.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace testsupport::printing {

// Text between quotes, with quotes, backslashes and control characters escaped; the rest as
// UTF-8. Past `limit` bytes the rest is left out and the size shown.
inline void printQuoted(std::string_view text, std::ostream* os,
                        std::size_t limit = std::string::npos, char quote = '"') {
    *os << quote;
    std::size_t shown = 0;
    for (const char c : text) {
        if (shown++ == limit) {
            *os << quote << "... (" << text.size() << " bytes)";
            return;
        }
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
            case '\'':
                *os << (c == quote ? "\\" : "") << c;
                break;
            case '\\':
                *os << "\\\\";
                break;
            case '\n':
                *os << "\\n";
                break;
            case '\r':
                *os << "\\r";
                break;
            case '\t':
                *os << "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                    *os << hex;
                } else {
                    *os << c;
                }
        }
    }
    *os << quote;
}

}  // namespace testsupport::printing

inline void PrintTo(QChar c, std::ostream* os) {
    const QByteArray utf8 = QString(c).toUtf8();
    testsupport::printing::printQuoted({utf8.constData(), static_cast<std::size_t>(utf8.size())},
                                       os, std::string::npos, '\'');
}

inline void PrintTo(const QString& text, std::ostream* os) {
    const QByteArray utf8 = text.toUtf8();
    testsupport::printing::printQuoted({utf8.constData(), static_cast<std::size_t>(utf8.size())},
                                       os);
}

// Bytes as text with the others escaped; a long array shows its first 256 bytes and its size.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << "QByteArray ";
    testsupport::printing::printQuoted({bytes.constData(), static_cast<std::size_t>(bytes.size())},
                                       os, 256);
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}

namespace testsupport::printing {

// Hides the printers above: a case type counts as printable only by one found next to it.
void PrintTo();
template <class T>
concept HasOwnPrinter = requires(const T& value, std::ostream* os) {
    PrintTo(value, os);
};

inline std::string caseNameText(const char* name) {
    return name ? name : "";
}
inline std::string caseNameText(std::string_view name) {
    return std::string(name);
}
inline std::string caseNameText(const QString& name) {
    return name.toStdString();
}
inline std::string caseNameText(const QByteArray& name) {
    return name.toStdString();
}

template <class T>
concept NamedCase = std::is_class_v<T> && requires(const T& c) {
    caseNameText(c.name);
};

}  // namespace testsupport::printing

// A table case without a printer of its own prints as its name.
template <class T>
requires(testsupport::printing::NamedCase<T> &&
         !testsupport::printing::HasOwnPrinter<T>) class testing::internal::UniversalPrinter<T> {
public:
    static void Print(const T& value, std::ostream* os) {
        *os << testsupport::printing::caseNameText(value.name);
    }
};
