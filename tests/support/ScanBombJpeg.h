#pragma once
// A progressive grey JPEG file made of many tiny scans: the header of a width x height picture
// and then `scans` times the same first DC scan (one bit per block, every block mid-grey), then
// the end marker. Each scan is legal on its own and the library decodes the file; it only takes
// a walk over the whole picture per scan.

#include <QByteArray>

namespace testsupport {

inline QByteArray scanBombJpeg(int scans, int width = 64, int height = 48) {
    QByteArray b;
    auto bytes = [&b](std::initializer_list<int> values) {
        for (const int v : values)
            b.append(static_cast<char>(v & 0xFF));
    };
    bytes({0xFF, 0xD8});
    // Quantisation table 0: all ones.
    bytes({0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.append(QByteArray(64, '\x01'));
    // Progressive frame, 8-bit, one component (id 1, 1 x 1 sampling, table 0).
    bytes({0xFF, 0xC2, 0x00, 0x0B, 0x08, height >> 8, height, width >> 8, width, 0x01, 0x01, 0x11,
           0x00});
    // DC table 0 with a single one-bit code "0" for difference category 0.
    bytes({0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
    b.append(QByteArray(15, '\0'));
    bytes({0x00});
    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    const QByteArray entropy((blocks + 7) / 8, '\0');
    for (int i = 0; i < scans; ++i) {
        // Component 1 with table 0, spectral range 0..0, no successive approximation.
        bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
        b.append(entropy);
    }
    bytes({0xFF, 0xD9});
    return b;
}

// A progressive colour JPEG file of a few hundred bytes claiming a huge picture: the header of a
// width x height YCbCr picture (4:2:0) and the start of its first DC scan, cut short by the end
// marker after dataBytes. The library fills the rest; a progressive decode holds the
// coefficients of the whole picture (about 192 bytes per 8 x 8 pixels at 4:2:0).
inline QByteArray hugeProgressiveJpeg(int width, int height, int dataBytes = 1319) {
    QByteArray b;
    auto bytes = [&b](std::initializer_list<int> values) {
        for (const int v : values)
            b.append(static_cast<char>(v & 0xFF));
    };
    bytes({0xFF, 0xD8});
    bytes({0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.append(QByteArray(64, '\x01'));
    // Progressive frame, three components: Y sampled 2 x 2, Cb and Cr 1 x 1, all on table 0.
    bytes({0xFF, 0xC2, 0x00, 0x11, 0x08, height >> 8, height, width >> 8, width, 0x03,  //
           0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});
    bytes({0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
    b.append(QByteArray(15, '\0'));
    bytes({0x00});
    // The first DC scan of all three components.
    bytes({0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    b.append(QByteArray(dataBytes, '\0'));
    bytes({0xFF, 0xD9});
    return b;
}

}  // namespace testsupport
