#include "recovery/engine/helpers.h"

#include "platform/base/AsciiText.h"
#include "platform/base/OsVersion.h"
#include "platform/base/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kUniqueNameCount = 10000;
constexpr qsizetype kTypeNameMax = 80;
constexpr qsizetype kProcessNameWidth = 20;
constexpr int kProcessesPerLine = 4;

platform::PromptIcon iconOf(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::Warning:
            return platform::PromptIcon::Warning;
        case TMsgDlgType::Error:
            return platform::PromptIcon::Error;
        case TMsgDlgType::Information:
            return platform::PromptIcon::Information;
        case TMsgDlgType::Confirmation:
            return platform::PromptIcon::Question;
    }
    return platform::PromptIcon::None;
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// True when anything at all (folder, file, dangling link) has this name.
bool nameTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<QString> firstFreeName(const QString& base, const QString& stem) {
    for (int n = 0; n < kUniqueNameCount; ++n) {
        QString candidate = base + stem + QString::number(n);
        if (!nameTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The mount point of the file system holding an absolute path: the highest folder above it
// (or the nearest folder that exists) on the same device.
QString mountPointOf(const QString& absolutePath) {
    QString current = QDir::cleanPath(absolutePath);
    struct stat info {};
    while (::stat(QFile::encodeName(current).constData(), &info) != 0) {
        if (current == QLatin1String("/"))
            return current;
        current = QFileInfo(current).path();
    }
    const dev_t device = info.st_dev;
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat parentInfo {};
        if (::stat(QFile::encodeName(parent).constData(), &parentInfo) != 0 ||
            parentInfo.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

bool isFolder(std::uint32_t attributes) {
    return (attributes & kFileAttributeDirectory) != 0;
}

}  // namespace

platform::PromptResult ShowPromptDialog(const QString& text, TMsgDlgType type,
                                        platform::PromptButtons buttons, int helpContext,
                                        platform::PromptResult defaultButton) {
    platform::PromptRequest request;
    request.text = text;
    request.icon = iconOf(type);
    request.buttons = buttons;
    request.hasOwner = false;
    request.helpContext = helpContext;
    request.defaultButton = defaultButton;
    return platform::showPrompt(request);
}

QString UniqueFolderName(const QString& base, const QString& stem) {
    return firstFreeName(base, stem).value_or(base);
}

QString UniqueTempFolderName(const QString& stem) {
    QString base = QDir::tempPath();
    if (base.isEmpty())
        base = QString::fromStdString(platform::programFolder());
    if (!base.isEmpty() && !isSeparator(base.back()))
        base += QLatin1Char('/');
    return firstFreeName(base, stem).value_or(QString());
}

QString ExtractDriveRoot(const QString& path) {
    if (path.isEmpty())
        return {};
    if (path.startsWith(QLatin1Char('/')))
        return mountPointOf(path);
    return path.left(1) + QStringLiteral(":\\");
}

QString StripFileExt(const QString& name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('.'))
            return name.left(i);
        if (isSeparator(c) || c == QLatin1Char(':'))
            break;
    }
    return name;
}

QString ShortenPath(const QString& path, int maxLength) {
    std::vector<qsizetype> separators;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isSeparator(path[i]))
            separators.push_back(i);
    if (separators.size() < 2 || path.size() <= maxLength)
        return path;

    const QString head = path.left(separators.front() + 1) + QStringLiteral("...");
    for (std::size_t k = 1; k < separators.size(); ++k) {
        QString candidate = head + path.mid(separators[k]);
        if (candidate.size() <= maxLength)
            return candidate;
    }
    return head + path.mid(separators.back());
}

const platform::ShellIconList& GetSystemImageList(bool large) {
    return platform::shellIconList(large);
}

int GetFileIconIndex(const QString& fileName, std::uint32_t attributes) {
    return platform::shellIconIndex(fileName, isFolder(attributes));
}

int GetFileTypeInfo(const QString& fileName, std::uint32_t attributes, QString& typeName) {
    typeName = platform::shellTypeName(fileName, isFolder(attributes)).left(kTypeNameMax);
    return platform::shellIconIndex(fileName, isFolder(attributes));
}

std::uint64_t GetDiskFreeBytes(const QString& rootPath) {
    return platform::diskFreeBytes(rootPath);
}

int ShellExecuteFile(const QString& file, const QString& parameters, const QString& folder,
                     int showCommand) {
    return platform::openWithDefaultApplication(file, parameters, folder, showCommand);
}

bool IsWindowsNT() {
    return platform::osVersion().platformId == platform::kPlatformNT;
}

bool SameBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern) {
    return data.size() == pattern.size() && std::equal(data.begin(), data.end(), pattern.begin());
}

bool SameMemory(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                std::size_t length) {
    if (a.size() < length || b.size() < length)
        return false;
    return length == 0 || std::memcmp(a.data(), b.data(), length) == 0;
}

bool StartsWithShortString(std::span<const std::uint8_t> data, std::string_view text) {
    if (data.size() < text.size())
        return false;
    return std::equal(text.begin(), text.end(), data.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

int HexDigitValue(char c) {
    const int digit = platform::hexDigit(static_cast<unsigned char>(c));
    return digit < 0 ? 0 : digit;
}

std::uint16_t HexToWord(std::string_view text) {
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit)
            return 0;
        value += static_cast<std::uint32_t>(HexDigitValue(c)) * weight;
        weight = (weight * 16) & 0xFFFFu;  // 16-bit weights: digits past the fourth add nothing
    }
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

std::string WideToAnsi(const QString& text) {
    return text.toStdString();
}

QRect InflateRectBy(const QRect& rect, int d) {
    return rect.adjusted(-d, -d, d, d);
}

QString ListVisibleWindows() {
    // The engine has no view of the desktop's top-level windows (and under Wayland nobody
    // has), so the list cannot be made.
    return QStringLiteral("Error enumerating windows.");
}

QString ListProcesses(const QString& procRoot) {
    const QDir proc(procRoot);
    std::vector<std::pair<qulonglong, QString>> entries;
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qulonglong pid = name.toULongLong(&numeric);
        if (!numeric)
            continue;
        QFile comm(proc.filePath(name + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;  // the process ended meanwhile, or is not ours to see
        QString command = QString::fromUtf8(comm.readLine(256)).trimmed();
        entries.emplace_back(pid, command);
    }
    if (entries.empty())
        return QStringLiteral("Error retrieving first process.");
    std::sort(entries.begin(), entries.end());

    QString result;
    int column = 0;
    for (const auto& entry : entries) {
        result +=
            QLatin1Char(' ') +
            entry.second.left(kProcessNameWidth).leftJustified(kProcessNameWidth, QLatin1Char(' '));
        if (++column == kProcessesPerLine) {
            result += QStringLiteral("\r\n");
            column = 0;
        }
    }
    return result;
}
