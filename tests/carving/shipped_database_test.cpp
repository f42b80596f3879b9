#include "SigDbTestSupport.h"

#include <set>

// The database built from recovery/data/signatures.txt: every record is reachable, i.e. a
// header made of its own patterns is typed by exactly that record, with its size rule.
TEST_F(SigDbFixture, ShippedDatabaseLoadsAndEveryRecordMatchesItsOwnHeader) {
    TFileSigDataBase db;
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    EXPECT_TRUE(prompts_.empty());
    ASSERT_GT(db.count(), 40);
    db.buildIndex();
    EXPECT_EQ(db.indexedRecords().size(), static_cast<std::size_t>(db.count()));

    std::set<QByteArray> extensions;
    for (const auto& sigPtr : db.list()) {
        const TFileSig& sig = *sigPtr;
        extensions.insert(sig.extension);
        std::vector<std::uint8_t> header(32768, 0);
        for (const TSigPart& p : sig.parts)
            if (p.defined())
                std::copy(p.pattern.begin(), p.pattern.end(),
                          header.begin() + static_cast<std::ptrdiff_t>(p.offset));
        // A size field that no pattern covers gets a value, to see the rule applied.
        std::int32_t expectedSize = 0;
        if (sig.sizeWidth > 0) {
            bool free = true;
            for (std::int32_t k = 0; k < sig.sizeWidth; ++k)
                free = free && sig.getOfsValue(sig.sizeOffset + k) < 0;
            ASSERT_TRUE(free) << sig.extension.constData();
            header[static_cast<std::size_t>(sig.sizeOffset)] = 0x21;
            expectedSize = 0x21 * sig.sizeMultiplier + sig.sizeAddend;
        }
        std::int32_t size = -1;
        const TFileSig* hit = db.findSignature(header, size);
        EXPECT_EQ(hit, &sig) << sig.extension.constData() << " " << sig.description.constData()
                             << " typed as "
                             << (hit != nullptr ? hit->description.constData() : "nothing");
        EXPECT_EQ(size, expectedSize) << sig.extension.constData();
    }
    for (const char* ext :
         {"MOF", "PDF", "ZIP", "RAR", "7Z",  "GZ",  "BZ2", "MP3", "WAV", "FLAC", "OGG",
          "M4A", "AVI", "MP4", "MOV", "MKV", "MPG", "FLV", "WMV", "JPG", "PNG",  "GIF",
          "BMP", "TIF", "PCX", "CR2", "NEF", "ORF", "RAF", "RW2", "X3F", "CRW"})
        EXPECT_TRUE(extensions.count(ext)) << ext;
}
