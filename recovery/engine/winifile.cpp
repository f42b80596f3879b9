#include "recovery/engine/winifile.h"

#include "platform/base/ByteOrder.h"
#include "platform/base/FileIo.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>
#include <array>
#include <span>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unused bytes stay as the
// matching control characters.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QString decodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    const platform::LeReader reader(bytes);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    // A last odd byte holds no whole code unit and is dropped.
    for (std::size_t offset = 0; offset + 1 < bytes.size(); offset += 2) {
        std::uint16_t unit = reader.u16(offset).value_or(0);
        if (bigEndian)
            unit = static_cast<std::uint16_t>((unit >> 8) | (unit << 8));
        text.append(QChar(unit));
    }
    return text;
}

QString decodeCp1252(std::span<const std::uint8_t> bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t b : bytes)
        text.append(b >= 0x80 && b <= 0x9F ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    return text;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
    if (bytes.size() < mark.size())
        return false;
    std::size_t i = 0;
    for (std::uint8_t m : mark)
        if (bytes[i++] != m)
            return false;
    return true;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString DecodeIniText(const QByteArray& data) {
    const std::span<const std::uint8_t> bytes = bytesOf(data);
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeUtf16(bytes.subspan(2), false);
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeUtf16(bytes.subspan(2), true);
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(data.constData() + 3, data.size() - 3);
    return decodeCp1252(bytes);
}

QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

// ---------------------------------------------------------------------------------------------
// TWideCustomIniFile

std::int32_t TWideCustomIniFile::ReadInteger(const QString& section, const QString& name,
                                             std::int32_t def) const {
    const QString text = TrimBlanks(ReadString(section, name, QString()));
    bool ok = false;
    if (text.size() > 2 &&
        (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const QString digits = text.mid(2);
        if (digits.startsWith('-') || digits.startsWith('+'))
            return def;
        // Up to 32 bits; a value above 0x7FFFFFFF wraps to the negative number of those bits.
        const std::uint32_t v = digits.toUInt(&ok, 16);
        return ok ? static_cast<std::int32_t>(v) : def;
    }
    const std::int32_t v = text.toInt(&ok, 10);
    return ok ? v : def;
}

void TWideCustomIniFile::WriteInteger(const QString& section, const QString& name,
                                      std::int32_t value) {
    WriteString(section, name, QString::number(value));
}

bool TWideCustomIniFile::ReadBool(const QString& section, const QString& name, bool def) const {
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TWideCustomIniFile::WriteBool(const QString& section, const QString& name, bool value) {
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

qint64 TWideCustomIniFile::ReadBinaryStream(const QString& section, const QString& name,
                                            QIODevice& stream) const {
    const QString text = ReadString(section, name, QString());
    // Digit pairs up to the first one that is not hexadecimal.
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        bool ok = false;
        const uint b = text.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            break;
        bytes.append(static_cast<char>(b));
    }
    if (bytes.isEmpty())
        return 0;
    return stream.write(bytes);
}

QDate TWideCustomIniFile::ReadDate(const QString& section, const QString& name,
                                   const QDate& def) const {
    const QString text = ReadString(section, name, QString());
    const QDate d = QLocale::system().toDate(text, QLocale::ShortFormat);
    return text.isEmpty() || !d.isValid() ? def : d;
}

QDateTime TWideCustomIniFile::ReadDateTime(const QString& section, const QString& name,
                                           const QDateTime& def) const {
    const QString text = ReadString(section, name, QString());
    const QDateTime d = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    return text.isEmpty() || !d.isValid() ? def : d;
}

double TWideCustomIniFile::ReadFloat(const QString& section, const QString& name,
                                     double def) const {
    const QString text = ReadString(section, name, QString());
    bool ok = false;
    const double v = QLocale::system().toDouble(text, &ok);
    return text.isEmpty() || !ok ? def : v;
}

QTime TWideCustomIniFile::ReadTime(const QString& section, const QString& name,
                                   const QTime& def) const {
    const QString text = ReadString(section, name, QString());
    const QTime t = QLocale::system().toTime(text, QLocale::ShortFormat);
    return text.isEmpty() || !t.isValid() ? def : t;
}

void TWideCustomIniFile::WriteBinaryStream(const QString& section, const QString& name,
                                           QIODevice& stream) {
    WriteString(section, name, QString::fromLatin1(stream.readAll().toHex().toUpper()));
}

void TWideCustomIniFile::WriteDate(const QString& section, const QString& name,
                                   const QDate& value) {
    WriteString(section, name, QLocale::system().toString(value, QLocale::ShortFormat));
}

void TWideCustomIniFile::WriteDateTime(const QString& section, const QString& name,
                                       const QDateTime& value) {
    WriteString(section, name, QLocale::system().toString(value, QLocale::ShortFormat));
}

void TWideCustomIniFile::WriteFloat(const QString& section, const QString& name, double value) {
    WriteString(section, name, QLocale::system().toString(value, 'g', 15));
}

void TWideCustomIniFile::WriteTime(const QString& section, const QString& name,
                                   const QTime& value) {
    WriteString(section, name, QLocale::system().toString(value, QLocale::ShortFormat));
}

QString TWideCustomIniFile::ReadStringW(const QString& section, const QString& name,
                                        const QString& def) const {
    return ReadString(section, name, def).left(4095);
}

// ---------------------------------------------------------------------------------------------
// TWideMemIniFile

TWideMemIniFile::TWideMemIniFile(const QString& fileName) : TWideCustomIniFile(fileName) {
    if (fileName.isEmpty())
        return;
    // Only a regular file of a sane size is read: a FIFO, a link to a device or a huge file
    // beside the program must neither stall nor exhaust the program.
    std::string contents;
    std::string error;
    if (!platform::readRegularFile(QFile::encodeName(fileName).toStdString(), kMaxIniFileBytes,
                                   contents, error))
        return;
    SetText(DecodeIniText(QByteArray::fromStdString(contents)));
    loaded_ = true;
}

TWideMemIniFile::Line TWideMemIniFile::makeLine(const QString& text) {
    Line line{text, QString(), QString()};
    const qsizetype eq = text.indexOf('=');
    if (eq > 0) {
        line.name = TrimBlanks(text.left(eq));
        line.value = TrimBlanks(text.mid(eq + 1));
    }
    return line;
}

void TWideMemIniFile::SetText(const QString& text) {
    sections_.clear();
    Section* current = nullptr;
    qsizetype start = 0;
    while (start <= text.size()) {
        // Lines end with CR LF, CR or LF.
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QString line = TrimBlanks(text.mid(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;

        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']') && line.size() >= 2) {
            sections_.push_back(Section{TrimBlanks(line.mid(1, line.size() - 2)), {}});
            current = &sections_.back();
            continue;
        }
        if (current != nullptr)
            current->lines.push_back(makeLine(line));
    }
}

const TWideMemIniFile::Section* TWideMemIniFile::findSection(const QString& name) const {
    for (const Section& s : sections_)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

TWideMemIniFile::Section* TWideMemIniFile::findSection(const QString& name) {
    for (Section& s : sections_)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

QString TWideMemIniFile::ReadString(const QString& section, const QString& name,
                                    const QString& def) const {
    const Section* s = findSection(section);
    if (s == nullptr || name.isEmpty())
        return def;
    for (const Line& line : s->lines)
        if (sameName(line.name, name))
            return line.value;
    return def;
}

void TWideMemIniFile::WriteString(const QString& section, const QString& name,
                                  const QString& value) {
    Section* s = findSection(section);
    if (s == nullptr) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    Line line{name + '=' + value, name, value};
    for (Line& existing : s->lines) {
        if (sameName(existing.name, name)) {
            existing = std::move(line);
            return;
        }
    }
    s->lines.push_back(std::move(line));
}

QStringList TWideMemIniFile::ReadSection(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section))
        for (const Line& line : s->lines)
            if (!line.name.isEmpty())
                names << line.name;
    return names;
}

QStringList TWideMemIniFile::ReadSections() const {
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

QStringList TWideMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList lines;
    if (const Section* s = findSection(section))
        for (const Line& line : s->lines)
            lines << line.text;
    return lines;
}

void TWideMemIniFile::EraseSection(const QString& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (sameName(it->name, section)) {
            sections_.erase(it);
            return;
        }
    }
}

void TWideMemIniFile::DeleteKey(const QString& section, const QString& name) {
    Section* s = findSection(section);
    if (s == nullptr)
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (sameName(it->name, name)) {
            s->lines.erase(it);
            return;
        }
    }
}

bool TWideMemIniFile::UpdateFile() {
    QString text;
    for (const Section& s : sections_) {
        text += '[' + s.name + "]\r\n";
        for (const Line& line : s.lines)
            text += line.text + "\r\n";
        text += "\r\n";
    }
    QByteArray bytes(2 + text.size() * 2, '\0');
    const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                      static_cast<std::size_t>(bytes.size()));
    platform::putLe16(out, 0, 0xFEFF);
    for (qsizetype i = 0; i < text.size(); ++i)
        platform::putLe16(out, 2 + static_cast<std::size_t>(i) * 2, text[i].unicode());

    QSaveFile file(FileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
