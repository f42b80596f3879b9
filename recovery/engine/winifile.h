#pragma once
// INI files with wide-string keys and values: TWideCustomIniFile gives the typed reads and
// writes on top of two text operations, TWideMemIniFile keeps a whole file in memory as
// sections of "name=value" lines. Used for the language files.
//
// Encodings read: UTF-16 little-endian (marked FF FE), UTF-16 big-endian (marked FE FF), UTF-8
// (marked EF BB BF) and, without a mark, 8-bit text in the Windows-1252 code page. Files are
// written as UTF-16 little-endian with the mark FF FE.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <vector>

class QIODevice;

// Decodes the bytes of an INI file by the encoding rules above.
QString DecodeIniText(const QByteArray& bytes);

// Removes leading and trailing blanks and control characters (every character up to U+0020).
QString TrimBlanks(const QString& text);

class TWideCustomIniFile {
public:
    explicit TWideCustomIniFile(QString fileName) : fileName_(std::move(fileName)) {}
    virtual ~TWideCustomIniFile() = default;
    TWideCustomIniFile(const TWideCustomIniFile&) = delete;
    TWideCustomIniFile& operator=(const TWideCustomIniFile&) = delete;

    const QString& FileName() const { return fileName_; }

    virtual QString ReadString(const QString& section, const QString& name,
                               const QString& def) const = 0;
    virtual void WriteString(const QString& section, const QString& name, const QString& value) = 0;
    // Decimal, or hexadecimal after "0x"/"0X"; the default when the text does not convert.
    virtual std::int32_t ReadInteger(const QString& section, const QString& name,
                                     std::int32_t def) const;
    virtual void WriteInteger(const QString& section, const QString& name, std::int32_t value);
    virtual bool ReadBool(const QString& section, const QString& name, bool def) const;
    virtual void WriteBool(const QString& section, const QString& name, bool value);
    // The text as hexadecimal digit pairs, written to the device at its position; the number of
    // bytes written.
    virtual qint64 ReadBinaryStream(const QString& section, const QString& name,
                                    QIODevice& stream) const;
    // Date, date-time, time and number in the formats of the system's locale.
    virtual QDate ReadDate(const QString& section, const QString& name, const QDate& def) const;
    virtual QDateTime ReadDateTime(const QString& section, const QString& name,
                                   const QDateTime& def) const;
    virtual double ReadFloat(const QString& section, const QString& name, double def) const;
    virtual QTime ReadTime(const QString& section, const QString& name, const QTime& def) const;
    // The device's remaining bytes as hexadecimal digit pairs.
    virtual void WriteBinaryStream(const QString& section, const QString& name, QIODevice& stream);
    virtual void WriteDate(const QString& section, const QString& name, const QDate& value);
    virtual void WriteDateTime(const QString& section, const QString& name, const QDateTime& value);
    virtual void WriteFloat(const QString& section, const QString& name, double value);
    virtual void WriteTime(const QString& section, const QString& name, const QTime& value);
    virtual QStringList ReadSection(const QString& section) const = 0;
    virtual QStringList ReadSections() const = 0;
    virtual QStringList ReadSectionValues(const QString& section) const = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& name) = 0;
    // Writes the contents to the file; false when the file cannot be written.
    virtual bool UpdateFile() = 0;

    // The text reader used for the translated texts: the value, cut to 4095 characters.
    QString ReadStringW(const QString& section, const QString& name, const QString& def) const;

private:
    QString fileName_;
};

class TWideMemIniFile : public TWideCustomIniFile {
public:
    // The largest file that is read (language files are a few hundred kilobytes).
    static constexpr std::uint64_t kMaxIniFileBytes = 16 * 1024 * 1024;

    // Loads the file when the name is not empty and it is a regular file of at most
    // kMaxIniFileBytes that can be read; otherwise empty.
    explicit TWideMemIniFile(const QString& fileName);

    // Replaces the contents with the text of a file (already decoded).
    void SetText(const QString& text);
    // True when the file named at creation was found and read.
    bool Loaded() const { return loaded_; }

    QString ReadString(const QString& section, const QString& name,
                       const QString& def) const override;
    void WriteString(const QString& section, const QString& name, const QString& value) override;
    QStringList ReadSection(const QString& section) const override;
    QStringList ReadSections() const override;
    QStringList ReadSectionValues(const QString& section) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& name) override;
    bool UpdateFile() override;

private:
    struct Line {
        QString text;  // the trimmed line as read or written
        QString name;  // empty for a line without a name
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };
    static Line makeLine(const QString& text);
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    std::vector<Section> sections_;
    bool loaded_ = false;
};
