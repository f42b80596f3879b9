/*
 * Parses UTF-8 text of "key" = "value"; entries into a hash. parse strips a byte-order mark,
 * rejects bytes that are not UTF-8, and drives Reader, which walks the text by position and counts
 * lines for its messages. load reads a whole file into parse and puts the file name before the
 * reason.
 */
#include "mac/engine/StringsTable.h"

#include <QFile>

namespace {

// Holds only a reference to the text, so the text must outlive the Reader; parse keeps both as
// locals.
class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }
    // Skips blanks and comments; false with an error for an unfinished comment.
    bool skipBlanks() {
        for (;;) {
            while (pos_ < text_.size() && text_[pos_].isSpace())
                advance();
            if (text_.mid(pos_, 2) == QLatin1String("/*")) {
                const qsizetype end = text_.indexOf(QLatin1String("*/"), pos_ + 2);
                if (end < 0) {
                    fail(QStringLiteral("unfinished comment"));
                    // Jumping to the end makes atEnd true, so parse's loop stops and the error is
                    // reported.
                    pos_ = text_.size();
                    return false;
                }
                // The comment is walked with advance rather than jumped over, so newlines inside
                // it still count toward the line in later errors.
                while (pos_ < end + 2)
                    advance();
            } else if (text_.mid(pos_, 2) == QLatin1String("//")) {
                // The newline itself is left for the blank-skipping pass on the next turn of the
                // loop.
                while (pos_ < text_.size() && text_[pos_] != QLatin1Char('\n'))
                    advance();
            } else {
                return true;
            }
        }
    }
    bool expect(QChar c) {
        if (!skipBlanks())
            return false;
        if (pos_ < text_.size() && text_[pos_] == c) {
            advance();
            return true;
        }
        return fail(QStringLiteral("'%1' expected").arg(c));
    }
    std::optional<QString> quoted() {
        if (!expect(QLatin1Char('"')))
            return std::nullopt;
        QString out;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_];
            advance();
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as unfinished
            // text.
            if (pos_ >= text_.size())
                break;
            const QChar e = text_[pos_];
            advance();
            if (e == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (e == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (e == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else if (e == QLatin1Char('"') || e == QLatin1Char('\\'))
                out += e;
            else {
                fail(QStringLiteral("unknown escape \\%1").arg(e));
                return std::nullopt;
            }
        }
        fail(QStringLiteral("unfinished text"));
        return std::nullopt;
    }
    bool fail(const QString& what) {
        if (error_.isEmpty())
            error_ = QStringLiteral("line %1: %2").arg(line_).arg(what);
        return false;
    }
    const QString& error() const { return error_; }

private:
    void advance() {
        if (text_[pos_] == QLatin1Char('\n'))
            ++line_;
        ++pos_;
    }

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    QString error_;
};

}  // namespace

std::optional<StringsTable> StringsTable::parse(const QByteArray& bytes, QString* error) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    // Invalid bytes decode to replacement characters, so encoding back no longer gives the same
    // bytes.
    if (text.toUtf8() != data) {
        if (error)
            *error = QStringLiteral("the file is not UTF-8 text");
        return std::nullopt;
    }
    Reader reader(text);
    StringsTable table;
    // The first malformed entry stops the loop, and its error makes parse return nothing, never a
    // partial table; a repeated key replaces its earlier value.
    while (!reader.atEnd()) {
        const auto key = reader.quoted();
        if (!key || !reader.expect(QLatin1Char('=')))
            break;
        const auto value = reader.quoted();
        if (!value || !reader.expect(QLatin1Char(';')))
            break;
        table.entries_.insert(*key, *value);
    }
    if (!reader.error().isEmpty()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return table;
}

std::optional<StringsTable> StringsTable::load(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QString reason;
    auto table = parse(file.readAll(), &reason);
    if (!table && error)
        *error = QStringLiteral("%1: %2").arg(fileName, reason);
    return table;
}
