#pragma once
// Records of the signature database whose patterns hold three bytes or fewer (gzip's 1F 8B 08,
// a JPEG's start of image and marker, a Flash movie's "FWS" or "CWS", the sync bytes of a
// transport stream) match by chance in any data, inside a photo's header as anywhere else. Such
// a match opens a file, and so ends the file before it, only when the bytes behind the pattern
// are what the format fixes:
// - gzip: the compression method is deflate (8, the only one defined) and the reserved flag
//   bits are zero;
// - JPEG: the start of image is followed (after fill bytes) by a segment that may begin a
//   file, with a length of at least 2;
// - Flash movie: a version, and a file length that holds the header; a compressed movie's
//   body begins with a valid zlib header;
// - transport stream: every packet header the record looks at carries a payload or an
//   adaptation field, and an adaptation field of the length its packet leaves.
// A record of more bytes, or a short one of another format, holds as it matched.

#include <cstddef>
#include <span>

class TFileSig;

inline constexpr int kShortSignatureBytes = 3;

bool shortSignatureHolds(const TFileSig& sig, std::span<const std::uint8_t> data);
