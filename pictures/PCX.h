#pragma once
// Decoder for run-length encoded PCX pictures. Pixels come out for 1 bit with 1 plane
// (black and white), 1 bit with 4 planes (16 colours), 8 bits with 1 plane (256 colours from the
// palette at the end of the file) and 8 bits with 3 planes (24-bit colour); every other
// accepted combination gives a blank picture of the right size. Nothing is shown to the user.

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

// The header as read from the first 128 bytes. Palette entries are 6-bit intensities.
struct TPCXHeader {
    std::uint8_t manufacturer = 0;
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::array<std::array<std::uint8_t, 3>, 16> palette{};
    std::uint8_t planes = 0;
    std::uint16_t bytesPerLine = 0;
    std::uint16_t paletteInfo = 0;

    int width() const { return int{xMax} - int{xMin} + 1; }
    int height() const { return int{yMax} - int{yMin} + 1; }
};

struct TPCXPicture {
    QImage image;     // null for a file that is no PCX (or a picture too big to make)
    QString message;  // why there is no picture; never shown
};

// Pictures needing more bytes than this are not made.
inline constexpr std::uint64_t kMaxPCXPictureBytes = 256ull << 20;

// Decodes the PCX picture that starts at the stream's current position. Reading past the end of
// the stream gives zero bytes. The stream must be seekable for 256-colour pictures.
TPCXPicture LoadPCX(QIODevice& stream);
