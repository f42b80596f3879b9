#pragma once
// Small routines used across the recovery program: its one message box, folder and file-name
// helpers, shell icons and type names, free space, a list sort, byte comparisons, hexadecimal
// parsing and the process and window lists of the start-up description.

#include "platform/desktop/Prompt.h"
#include "platform/desktop/Shell.h"

#include <QRect>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Message box.

enum class TMsgDlgType : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };

// Shows text (already translated) in the program's message box without owner and returns the
// button pressed (6 Yes, 7 No, 1 OK, ...). The default button is the box's first one unless
// another is named.
platform::PromptResult ShowPromptDialog(
    const QString& text, TMsgDlgType type, platform::PromptButtons buttons, int helpContext = 0,
    platform::PromptResult defaultButton = platform::PromptResult::None);

// Folders and names. Paths use '/' here; '\' is accepted as a separator as well.

// The first of base + stem + n (n = 0 ... 9999) that names nothing on disk; base itself when
// all 10,000 are taken. Nothing is created.
QString UniqueFolderName(const QString& base, const QString& stem);
// The same in the user's temporary folder (TMPDIR, else the system's, else the program folder);
// empty when all 10,000 are taken.
QString UniqueTempFolderName(const QString& stem);
// The root of the volume a path lies on: "X:\" for a drive-letter path, the mount point of the
// file system for an absolute path ("/media/card"); empty for an empty path.
QString ExtractDriveRoot(const QString& path);
// The name without its extension: the text before the last '.' when that point comes after
// the last separator ('/', '\', ':'); the whole name otherwise.
QString StripFileExt(const QString& name);
// A display form of path no longer than maxLength where possible: the folders after the first
// separator are replaced by "..." up to the first later separator that makes it fit (the last
// one when none does). A path that fits, or has fewer than two separators, is returned as is.
QString ShortenPath(const QString& path, int maxLength);

// Shell and disk.

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

// The shared icon list of the shell, small (16 pixels) or large (32 pixels).
const platform::ShellIconList& GetSystemImageList(bool large);
// The icon index for a name (the file need not exist); attributes choose file or folder.
int GetFileIconIndex(const QString& fileName, std::uint32_t attributes);
// The icon index, and the type name (at most 80 characters) in typeName.
int GetFileTypeInfo(const QString& fileName, std::uint32_t attributes, QString& typeName);
// Bytes free to the caller on the volume of rootPath; 0 when that cannot be found out.
std::uint64_t GetDiskFreeBytes(const QString& rootPath);
// Opens a file with its default application; a result of 32 or less is an error.
int ShellExecuteFile(const QString& file, const QString& parameters, const QString& folder,
                     int showCommand);
// True when the system version record names the NT family.
bool IsWindowsNT();

// Bytes and text.

// True when both have the same length and the same bytes.
bool SameBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern);
// True when the first length bytes of a and b are equal (false when either is shorter).
bool SameMemory(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                std::size_t length);
// True when data begins with the characters of text.
bool StartsWithShortString(std::span<const std::uint8_t> data, std::string_view text);
// 0 to 15 for a hexadecimal digit of either case; 0 for anything else.
int HexDigitValue(char c);
// The 16-bit value of a hexadecimal text (higher digits than four wrap away); 0 when any
// character is not a hexadecimal digit.
std::uint16_t HexToWord(std::string_view text);
// The narrow form of a text: UTF-8, the system's character set here.
std::string WideToAnsi(const QString& text);
// left and top minus d, right and bottom plus d (a negative d shrinks).
QRect InflateRectBy(const QRect& rect, int d);

// Sorting.

// Sorts list in place with quicksort. compare(a, b, user) returns a negative, zero or positive
// number. The pivot is the middle item of each range; the order of equal items is not kept.
template <typename T, typename Compare, typename User>
void QuickSortList(std::span<T> list, Compare compare, const User& user);

// Start-up description for the debug log.

// One line " title\r\n" per visible top-level window; "Error enumerating windows." when the
// windows cannot be enumerated, which is always the case for the engine here.
QString ListVisibleWindows();
// The names of all running processes, each as " %-20.20s", "\r\n" after every fourth;
// "Error retrieving first process." when none can be read. procRoot is for tests.
QString ListProcesses(const QString& procRoot = QStringLiteral("/proc"));

// Implementation of the sort.

namespace helpers_detail {
template <typename T, typename Compare, typename User>
void quickSort(std::span<T> list, std::ptrdiff_t low, std::ptrdiff_t high, Compare& compare,
               const User& user) {
    std::ptrdiff_t i = low;
    std::ptrdiff_t j = high;
    const T pivot = list[static_cast<std::size_t>((low + high) / 2)];
    do {
        while (compare(list[static_cast<std::size_t>(i)], pivot, user) < 0)
            ++i;
        while (compare(list[static_cast<std::size_t>(j)], pivot, user) > 0)
            --j;
        if (i <= j) {
            std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j)
        quickSort(list, low, j, compare, user);
    if (i < high)
        quickSort(list, i, high, compare, user);
}
}  // namespace helpers_detail

template <typename T, typename Compare, typename User>
void QuickSortList(std::span<T> list, Compare compare, const User& user) {
    if (list.size() < 2)
        return;
    helpers_detail::quickSort(list, 0, static_cast<std::ptrdiff_t>(list.size()) - 1, compare, user);
}
