/*
 * Turns the readable signature source into record specs and a list of errors tagged with name and
 * line. parseSignatureSource cuts the text into lines, skips blank and '#' lines, and hands each
 * line to parseLine, which splits it into five bar-separated fields and passes them to parseParts,
 * parseSizeRule and parseInteger. A line that fails adds one error and no record. Once every line
 * is read, each kept record is turned into a TFileSig and compared with every earlier one, so
 * records that compare equal are reported too. The caller tells success by an empty error list.
 */
#include "carving/SignatureSource.h"

#include "carving/filsigdb.h"
#include "platform/base/AsciiText.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>

namespace sigdb {
namespace {

std::string_view trim(std::string_view s) {
    // Blanks by std::isspace are cut from both ends; the cast to unsigned char keeps bytes above
    // 127 from reaching isspace as negative values.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Splits at sep outside double quotes; a backslash inside quotes escapes the next character.
std::vector<std::string_view> splitOutsideQuotes(std::string_view s, bool (*isSep)(char)) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Inside quotes an escaped character is stepped over, so an escaped quote does not close
        // the quote and an escaped bar or blank does not split; the backslash stays in the field
        // for parsePattern to resolve.
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        // The quote marks stay in the field; only the quoted state flips.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && isSep(c)) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The piece after the last separator is always added, so n separators give n+1 fields and
    // empty text gives one empty field; parseLine relies on this to count exactly five fields.
    out.push_back(s.substr(start));
    return out;
}

bool isBar(char c) {
    return c == '|';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Accepts blanks around the number, one optional sign, then decimal digits or a 0x/0X hex body,
// and the digits must use up the rest. Example: ' -0x10 ' gives -16, while '12a' and '' give
// nullopt.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size above 2 keeps a lone '0x' from becoming an empty hex body; that text then fails as
    // decimal.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// A pattern: hex byte pairs and "quoted text", one after the other without blanks.
bool parsePattern(std::string_view s, std::vector<std::uint8_t>& out, std::string& error) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Quoted text adds its bytes as written, with a backslash taking the next byte literally;
        // a quote left open, or a backslash as the last character, fails.
        if (s[i] == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= s.size())
                        break;
                    c = s[i++];
                }
                out.push_back(static_cast<std::uint8_t>(c));
            }
            if (!closed) {
                error = "unterminated quoted text in pattern";
                return false;
            }
            continue;
        }
        // Hex must come in whole pairs, so an odd digit left at the end or a non-hex character
        // fails. Example: '0a1B"x"' gives the bytes 0x0A, 0x1B and 'x'.
        if (i + 1 >= s.size() || platform::hexDigit(s[i]) < 0 || platform::hexDigit(s[i + 1]) < 0) {
            error = "pattern '" + std::string(s) + "' is not hex byte pairs or \"text\"";
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(platform::hexDigit(s[i]) * 16 +
                                                platform::hexDigit(s[i + 1])));
        i += 2;
    }
    return true;
}

// Blank-separated OFFSET=PATTERN tokens fill spec.parts in order, and blanks inside quoted pattern
// text do not split a token. The count check refuses a token once every slot of spec.parts is
// taken.
bool parseParts(std::string_view field, RecordSpec& spec, std::string& error) {
    std::size_t count = 0;
    for (std::string_view token : splitOutsideQuotes(trim(field), isBlank)) {
        token = trim(token);
        if (token.empty())
            continue;
        if (count == spec.parts.size()) {
            error = "more than three parts";
            return false;
        }
        const std::size_t eq = token.find('=');
        if (eq == std::string_view::npos) {
            error = "part '" + std::string(token) + "' is not OFFSET=PATTERN";
            return false;
        }
        // The offset is the text before the first '='; the pattern after it may hold more '='
        // characters.
        const auto offset = parseInteger(token.substr(0, eq));
        if (!offset || !fitsInt32(*offset)) {
            error = "part '" + std::string(token) + "' has no valid offset";
            return false;
        }
        if (*offset < 0) {
            error = "part '" + std::string(token) + "' has a negative offset and could never match";
            return false;
        }
        PartSpec& part = spec.parts[count];
        part.offset = static_cast<std::int32_t>(*offset);
        if (!parsePattern(token.substr(eq + 1), part.pattern, error))
            return false;
        if (part.pattern.empty()) {
            error = "part '" + std::string(token) + "' has an empty pattern";
            return false;
        }
        // A part's length is kept in one byte in the database (parseBody reads TSigPart::length as
        // u8), so a pattern cannot be longer than 255 bytes.
        if (part.pattern.size() > 255) {
            error = "part '" + std::string(token) + "' is longer than 255 bytes";
            return false;
        }
        // The end is computed in 64 bits so offset plus length cannot wrap; this is the same bound
        // TFileSig::isComparable requires before a record is indexed.
        if (*offset + static_cast<std::int64_t>(part.pattern.size()) >
            std::numeric_limits<std::int32_t>::max()) {
            error = "part '" + std::string(token) + "' ends beyond 32-bit offsets";
            return false;
        }
        ++count;
    }
    if (count == 0) {
        error = "record has no part and could never match";
        return false;
    }
    return true;
}

// "-" or uN@OFFSET[*MULTIPLIER][+ADDEND|-SUBTRAHEND] with N 8, 16 or 32.
bool parseSizeRule(std::string_view field, RecordSpec& spec, std::string& error) {
    // A '-' leaves the size fields of spec as they were. Example: 'u32@4*2+8' gives width 4,
    // offset 4, multiplier 2 and addend 8; 'u16@0x10-3' gives width 2, offset 16, multiplier 1 and
    // addend -3.
    const std::string_view whole = trim(field);
    std::string_view s = whole;
    if (s == "-")
        return true;
    const auto fail = [&] {
        error = "size rule '" + std::string(whole) + "' is not '-' or uN@OFFSET[*M][+A]";
        return false;
    };
    std::int32_t width = 0;
    if (s.starts_with("u8@"))
        width = 1;
    else if (s.starts_with("u16@"))
        width = 2;
    else if (s.starts_with("u32@"))
        width = 4;
    else
        return fail();
    s.remove_prefix(s.find('@') + 1);
    // The search starts after the first character, so a sign written before the offset is not
    // taken for an operator.
    const std::size_t opPos = s.find_first_of("*+-", 1);
    const auto offset = parseInteger(s.substr(0, opPos));
    if (!offset || *offset < 0 || !fitsInt32(*offset))
        return fail();
    std::int64_t multiplier = 1;
    std::int64_t addend = 0;
    s = opPos == std::string_view::npos ? std::string_view{} : s.substr(opPos);
    if (s.starts_with("*")) {
        // The multiplier may carry a sign of its own: look for the addend behind it.
        const std::size_t signEnd = s.size() > 1 && (s[1] == '-' || s[1] == '+') ? 2 : 1;
        const std::size_t next = s.find_first_of("+-", signEnd);
        const auto m =
            parseInteger(s.substr(1, next == std::string_view::npos ? s.npos : next - 1));
        if (!m || !fitsInt32(*m))
            return fail();
        multiplier = *m;
        s = next == std::string_view::npos ? std::string_view{} : s.substr(next);
    }
    // Whatever is left, sign included, must be one integer, so a second operator as in '+1+2'
    // fails.
    if (!s.empty()) {
        const auto a = parseInteger(s);
        if (!a || !fitsInt32(*a))
            return fail();
        addend = *a;
    }
    // The spec is written only after the whole rule has parsed, so a failed rule leaves its size
    // fields untouched.
    spec.sizeWidth = width;
    spec.sizeOffset = static_cast<std::int32_t>(*offset);
    spec.sizeMultiplier = static_cast<std::int32_t>(multiplier);
    spec.sizeAddend = static_cast<std::int32_t>(addend);
    return true;
}

// Bars inside quoted pattern text do not split fields. The fields are checked in order and the
// first error ends the line. The description keeps its inner blanks and may be empty.
bool parseLine(std::string_view line, RecordSpec& spec, std::string& error) {
    const std::vector<std::string_view> fields = splitOutsideQuotes(line, isBar);
    if (fields.size() != 5) {
        error = "expected 5 fields 'EXT | PARTS | SIZE | DEFAULT | DESCRIPTION', found " +
                std::to_string(fields.size());
        return false;
    }
    const std::string_view ext = trim(fields[0]);
    if (ext.empty()) {
        error = "empty extension";
        return false;
    }
    for (char c : ext) {
        // The test for bytes above 127 also refuses letters that a non-C locale would count as
        // alphanumeric, because the extension becomes part of a file name.
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127) {
            error = "extension '" + std::string(ext) + "' may hold only letters and digits";
            return false;
        }
    }
    spec.extension = std::string(ext);
    if (!parseParts(fields[1], spec, error) || !parseSizeRule(fields[2], spec, error))
        return false;
    // The default size must be a non-negative 32-bit number, written in decimal or hex.
    const auto defaultSize = parseInteger(fields[3]);
    if (!defaultSize || *defaultSize < 0 || !fitsInt32(*defaultSize)) {
        error = "default size '" + std::string(trim(fields[3])) + "' is not a number >= 0";
        return false;
    }
    spec.defaultSize = static_cast<std::int32_t>(*defaultSize);
    spec.description = std::string(trim(fields[4]));
    return true;
}

}  // namespace

SourceResult parseSignatureSource(std::string_view text, std::string_view sourceName) {
    SourceResult result;
    const std::string prefix = std::string(sourceName) + ":";
    int lineNumber = 0;
    std::size_t pos = 0;
    // The loop runs while pos <= size, so a last line without a newline is still read; text ending
    // in '\n' yields one final empty line, which is skipped as blank.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Every physical line is counted, blank and comment lines included, so error numbers match
        // the line numbers of the source file.
        ++lineNumber;
        // A trailing '\r' of CRLF text is dropped before trimming.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        SourceRecord record;
        record.line = lineNumber;
        std::string error;
        // A failing line is reported once, with the first error parseLine met, and is kept out of
        // records, so it takes no part in the duplicate check below.
        if (!parseLine(content, record.spec, error)) {
            result.errors.push_back(prefix + std::to_string(lineNumber) + ": " + error);
            continue;
        }
        result.records.push_back(std::move(record));
    }

    // Two records that compare equal cover the same bytes: the later one could never win.
    std::vector<std::unique_ptr<TFileSig>> sigs;
    sigs.reserve(result.records.size());
    // Each spec is turned into a TFileSig so that TFileSig::compare, the order the index is sorted
    // by, decides which records are the same.
    for (const SourceRecord& r : result.records)
        sigs.push_back(toFileSig(r.spec));
    for (std::size_t i = 0; i < sigs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (TFileSig::compare(*sigs[i], *sigs[j]) == 0) {
                result.errors.push_back(prefix + std::to_string(result.records[i].line) +
                                        ": record compares equal to the record of line " +
                                        std::to_string(result.records[j].line));
                break;
            }
        }
    }
    return result;
}

}  // namespace sigdb
