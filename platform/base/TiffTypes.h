#pragma once
// The tags and field types of TIFF directories, shared by the picture readers and by carving
// (photo finishing and the length of TIFF-structured files): one table of tags, one table of
// type sizes, and the reading of a value in the file's byte order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class TTiffByteOrder { LittleEndian, BigEndian };

// Tags of TIFF 6.0 and of the EXIF and DNG extensions that are read somewhere.
enum TTiffTag : std::uint16_t {
    kTiffImageWidth = 256,
    kTiffImageLength = 257,
    kTiffBitsPerSample = 258,
    kTiffCompression = 259,
    kTiffPhotometric = 262,
    kTiffStripOffsets = 273,
    kTiffRowsPerStrip = 278,
    kTiffStripByteCounts = 279,
    kTiffColorMap = 320,
    kTiffTileOffsets = 324,
    kTiffTileByteCounts = 325,
    kTiffSubIfds = 330,
    kTiffJpegOffset = 513,
    kTiffJpegLength = 514,
    kTiffXmp = 700,
    kTiffExifIfd = 34665,
    kTiffGpsIfd = 34853,
    kTiffMakerNote = 37500,
    kTiffInteropIfd = 40965,
    kTiffFileSource = 41728,
    kTiffSceneType = 41729,
    kTiffCfaPattern = 41730,
    kTiffDngVersion = 50706,
};

// Field types: SHORT values (2 bytes) and LONG values (4 bytes) are the integers of offsets
// and counts.
inline constexpr std::uint16_t kTiffShort = 3;
inline constexpr std::uint16_t kTiffLong = 4;

// Which types the size table knows. TIFF 6.0 defines types 1 to 12; its technical notes add
// type 13 (IFD, an offset of 4 bytes). Photo finishing sizes values by the list of types 1 to
// 12, and any other type, 13 included, counts as one byte there.
enum class TTiffTypeSet { UpToDouble, WithIfd };

// Bytes of one value of a field type; nothing for a type outside the set.
std::optional<std::uint32_t> tiffTypeSize(std::uint16_t type, TTiffTypeSet set);

// An unsigned value of 1, 2 or 4 bytes at offset within bytes, in the byte order; nothing when
// the bytes are not all within bytes or the width is another.
std::optional<std::uint32_t> tiffUnsigned(std::span<const std::uint8_t> bytes, std::size_t offset,
                                          std::size_t width, TTiffByteOrder order);
