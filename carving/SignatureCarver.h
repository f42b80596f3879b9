#pragma once
// Signature-mode carving from one sector to the next: which database record opens a new file
// at a sector, and how long that file is, given the file the scan is inside of.
//
// A record describes a file's first bytes, but some formats repeat those bytes inside a file:
// an MPEG program stream starts every pack with a pack header (and a DVD or VCD stream repeats
// its system header), an MPEG video stream repeats its sequence header before picture groups,
// a transport stream starts a packet with the same sync byte every 188 or 192 bytes. While the
// scan is inside such a stream, a match that only continues it opens no new file: a pack whose
// clock goes on from the last pack, a sequence header, a sync byte on the stream's packet grid.
// A program stream is followed pack by pack through its lengths: it ends where no start code
// follows its last packet, and a pack whose clock starts again lower begins a new stream. A
// QuickTime or MPEG-4 file is followed atom by atom the same way, so that an atom record
// ("moov", "mdat") matching a sector inside it opens no new file; a file type atom behind the
// first atom begins a new file. Where the atoms end (the bytes behind the last one are no atom,
// or a new file type atom) the file ends, and the scan is told so. A file
// with a TIFF header gets its length from its own directories when the record gives none;
// directories beyond the look-ahead (a camera raw file keeps some behind its preview) are read
// from the medium, so that the length never depends on how much of the medium the scan happens
// to hold. A bitmap whose header agrees with itself holds its length the same way, and a RIFF
// file gets the length its chunks show.
//
// A length a header gives makes the file long, but never keeps a later file start from opening
// a file of its own unless that start is proven part of the file: a data block (a strip, a
// tile, an embedded JPEG) where the TIFF's directories place it, or a JPEG start inside the open
// JPEG's header segments as JpegHeaderWalk proves it (a camera's thumbnail in its APP1
// segment). Everything else inside (a photo behind the first cluster of a deleted file) opens
// its file, and the files overlap. Records of three pattern bytes or fewer open a file only
// where the bytes behind them are what their format fixes (ShortSignatures.h).
//
// Every stream, atom chain and structure is followed no further than the cap, so a damaged
// header that claims more hides nothing behind the cap.

#include "carving/HeaderLengths.h"
#include "carving/JpegHeaderWalk.h"
#include "carving/MediumReader.h"
#include "carving/SizeCaps.h"

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

class TFileSig;
class TFileSigDataBase;

class SignatureCarver {
public:
    struct Hit {
        const TFileSig* sig = nullptr;  // nullptr: no new file here
        std::int64_t size = 0;          // 0: the file ends where the next one begins
        bool proven = false;            // size is the length the file's own header gives
    };

    // sizeCap: the longest file of a signature scan; no stream is followed, and no length is
    // believed, beyond it.
    explicit SignatureCarver(std::uint64_t sizeCap = kFileSizeCap) : cap_(sizeCap) {}

    // The medium the positions refer to, for structures that reach beyond the look-ahead;
    // without one only the bytes given to examine are read.
    void setMedium(MediumReader reader) { medium_ = std::move(reader); }
    // Forgets the stream of the previous scan.
    void reset();
    // The new file, if any, that starts at the sector at byte position `position` of the
    // volume, whose bytes (with the look-ahead behind it) are data.
    Hit examine(const TFileSigDataBase& db, std::uint64_t position,
                std::span<const std::uint8_t> data);
    // The byte position where the file the scan is inside of ends, once its structure shows it,
    // when that file is the one a hit opened at byte position `start`; 0 while it is not known.
    std::uint64_t fileEnd(std::uint64_t start) const { return start == fileStart_ ? fileEnd_ : 0; }

private:
    enum class Stream { None, MpegProgram, MpegVideo, Atoms, Packets };

    bool continues(const TFileSig* sig, std::uint64_t position, std::span<const std::uint8_t> data);
    // Program streams and atom files are chains of units that each give their length: the
    // walk follows the chain from the next unit as far as data reaches. False once the
    // position has passed the end of the stream (where no unit follows).
    void startChain(std::uint64_t position, std::span<const std::uint8_t> data);
    bool followChain(std::uint64_t position, std::span<const std::uint8_t> data);
    // Length of the unit at the start of d (at least kUnitView bytes); 0: the chain ends.
    std::uint64_t unitLength(std::span<const std::uint8_t> d) const;
    void enter(const TFileSig& sig, std::uint64_t position, std::span<const std::uint8_t> data);
    // Bytes of the file that starts at `start`, read from the medium (none without one).
    MoreBytes fileBytes(std::uint64_t start) const;

    std::uint64_t cap_;
    MediumReader medium_;
    Stream stream_ = Stream::None;
    std::uint64_t fileStart_ = 0;   // position of the file whose stream is followed
    std::uint64_t lastClock_ = 0;   // program stream: clock of the last pack seen
    std::uint64_t chainStart_ = 0;  // chain: position of the file start
    std::uint64_t nextCode_ = 0;    // chain: position of the next unit
    bool streamEnded_ = false;      // chain: no unit at nextCode_
    std::uint64_t gridOrigin_ = 0;  // packets: position of the first sync byte
    std::uint32_t packetSize_ = 0;  // packets: distance of the sync bytes
    std::uint64_t fileEnd_ = 0;     // first byte behind the file at fileStart_; 0: not known
    JpegHeaderWalk jpeg_;           // the segments of the open file when it is a JPEG
    // The last TIFF-structured file with a length: where it lies, and its data blocks on
    // sector boundaries (positions from its start, ascending), its own wherever a match meets
    // them, also after other files opened inside it.
    struct TiffData {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::vector<std::uint64_t> starts;
    };
    TiffData tiff_;
};
