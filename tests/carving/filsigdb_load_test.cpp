/*
 * Loads signature databases built by sigdb's encoders and writer into TFileSigDataBase, and checks
 * what load keeps, what it reports and what reaches the index. Each test builds bytes in memory,
 * writes them into the fixture's temporary folder and loads them. The fixture's prompt handler
 * records every message box, so a test can require exactly one error text or none. Damaged files
 * are tried twice: once with the default SignatureDatabaseRules and once with rules that skip the
 * magic length check and keep damaged records. After any load, whatever was kept must still index
 * and match.
 */
#include "SigDbTestSupport.h"

#include "platform/base/ByteOrder.h"

#include <functional>

namespace {

// Every text and size field is set and all three parts are defined, so a reader that drops or
// shifts any field fails ReadsEveryField. Its five texts are 3, 14, 6, 1 and 1 bytes long, which
// the part0 offset in DamagedFiles relies on.
sigdb::RecordSpec fullRecord() {
    sigdb::RecordSpec r =
        record("BMP", {part(0, "BM"), part(6, std::string(4, '\0')), part(14, "(")});
    r.description = "Windows bitmap";
    r.vendor = "vendor";
    r.ver = "3";
    r.subver = "0";
    r.defaultSize = 1000;
    r.sizeWidth = 4;
    r.sizeOffset = 2;
    r.sizeMultiplier = 1;
    r.sizeAddend = -3;
    return r;
}

// Overwrites four bytes at `at` with the bits of value through platform::putLe32. It is used to
// corrupt the header length at 0, or the first text length of a body.
void setI32(std::vector<std::uint8_t>& v, std::size_t at, std::int32_t value) {
    platform::putLe32(v, at, static_cast<std::uint32_t>(value));
}

}  // namespace

class SigDbLoad : public SigDbFixture {};

TEST_F(SigDbLoad, ReadsEveryFieldWrittenThroughTheScramblingStream) {
    const QString path = dir_.filePath("written.dat");
    QString error;
    sigdb::RecordSpec second = record("JPG", {part(0, "\xFF\xD8\xFF")});
    // An empty description checks that a zero-length text reads back as empty without shifting the
    // fields after it.
    second.description.clear();
    ASSERT_TRUE(sigdb::writeDatabase(path, {fullRecord(), second}, error)) << error.toStdString();

    TFileSigDataBase db;
    ASSERT_TRUE(db.load(path));
    EXPECT_TRUE(prompts_.empty());
    // 45 is the header length writeDatabase writes; DamagedFiles overwrites this same field.
    EXPECT_EQ(db.header().size, 45);
    ASSERT_EQ(db.count(), 2);
    const TFileSig& s = *db.list()[0];
    EXPECT_EQ(s.extension, "BMP");
    EXPECT_EQ(s.description, "Windows bitmap");
    EXPECT_EQ(s.vendor, "vendor");
    EXPECT_EQ(s.ver, "3");
    EXPECT_EQ(s.subver, "0");
    EXPECT_EQ(s.parts[0].pattern, bytesOf("BM"));
    EXPECT_EQ(s.parts[0].length, 2);
    EXPECT_EQ(s.parts[1].offset, 6);
    EXPECT_EQ(s.parts[2].pattern, bytesOf("("));
    EXPECT_EQ(s.parts[2].offset, 14);
    EXPECT_EQ(s.defaultSize, 1000);
    EXPECT_EQ(s.sizeWidth, 4);
    EXPECT_EQ(s.sizeOffset, 2);
    EXPECT_EQ(s.sizeMultiplier, 1);
    EXPECT_EQ(s.sizeAddend, -3);
    EXPECT_EQ(db.list()[1]->extension, "JPG");
    // JPG was given a single part, so its parts 1 and 2 stay undefined.
    EXPECT_FALSE(db.list()[1]->parts[1].defined());

    // The bodies are stored scrambled: the extension text is not in the file as it stands.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("Windows bitmap"));
}

TEST_F(SigDbLoad, LongerHeaderAndSurplusBodyBytesAreSkipped) {
    // The header claims 60 bytes, 15 more than the 45 the loader reads, and the first body carries
    // 7 surplus bytes. Load must skip both by the declared lengths; reading on from the fields
    // would land inside them and GIF would not be found.
    std::vector<std::uint8_t> file = sigdb::encodeHeader(60);
    std::vector<std::uint8_t> body = sigdb::encodeBody(fullRecord());
    body.insert(body.end(), 7, 0xAB);
    sigdb::appendRecord(file, body);
    sigdb::appendRecord(file, sigdb::encodeBody(record("GIF", {part(0, "GIF8")})));
    TFileSigDataBase db;
    ASSERT_TRUE(db.load(writeFile(file)));
    ASSERT_EQ(db.count(), 2);
    EXPECT_EQ(db.header().size, 60);
    EXPECT_EQ(db.list()[1]->extension, "GIF");
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(SigDbLoad, DamagedFilesAreFormatErrorsThatKeepTheRecordsBefore) {
    const std::vector<std::uint8_t> goodBody = sigdb::encodeBody(fullRecord());
    const auto withGood = [&](std::vector<std::uint8_t> header = sigdb::encodeHeader()) {
        sigdb::appendRecord(header, goodBody);
        return header;
    };
    // Offsets inside goodBody: the extension text starts at 4, part 0 after the five texts.
    const std::size_t part0 = 4 + 3 + 4 + 14 + 4 + 6 + 4 + 1 + 4 + 1;
    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>()> make;
        // The records load keeps under the default rules. With those rules, load returns false in
        // every case.
        int recordsKept;
        // With rules that keep damaged records and skip the length byte of the magic: the
        // records then kept, or -1 when the load still fails.
        int keptWhenTolerant;
    };
    const Case cases[] = {
        {"wrong magic text", [&] { return withGood(sigdb::encodeHeader(45, "FILESIGDX")); }, 0, -1},
        {"wrong magic length", [&] { return withGood(sigdb::encodeHeader(45, "FILESIGDBX")); }, 0,
         1},
        {"file shorter than the header",
         [&] {
             auto f = sigdb::encodeHeader();
             // 30 bytes end inside the 45-byte header, so not even the header can be read.
             f.resize(30);
             return f;
         },
         0, -1},
        {"header length inside the magic field",
         [&] {
             auto f = withGood();
             // A header length of 10 is smaller than the header's own fields, so it cannot be
             // honoured.
             setI32(f, 0, 10);
             return f;
         },
         0, -1},
        {"negative header length",
         [&] {
             auto f = withGood();
             setI32(f, 0, -100);
             return f;
         },
         0, -1},
        {"header length past the end",
         [&] {
             auto f = withGood();
             setI32(f, 0, 100000);
             return f;
         },
         0, -1},
        {"body longer than the rest of the file",
         [&] {
             auto f = withGood();
             // The second record's length claims 10 bytes more than the body behind it, so that
             // record runs past the end of the file. Tolerant rules keep it anyway, which gives 2.
             sigdb::appendRecord(f, goodBody, static_cast<std::int32_t>(goodBody.size() + 10));
             return f;
         },
         1, 2},
        {"negative record length",
         [&] {
             auto f = withGood();
             // A length of -4 cannot describe a body. Even tolerant rules keep only the first
             // record, and the load still succeeds there.
             sigdb::appendRecord(f, goodBody, -4);
             return f;
         },
         1, 1},
        {"record length of 2^31-1",
         [&] {
             auto f = withGood();
             sigdb::appendRecord(f, goodBody, 0x7FFFFFFF);
             return f;
         },
         1, 2},
        {"empty body",
         [&] {
             auto f = withGood();
             sigdb::appendRecord(f, {});
             return f;
         },
         1, 2},
        {"text length past the body",
         [&] {
             auto body = goodBody;
             // The first text length becomes 1000, past this body. Tolerant rules keep the damaged
             // record and go on to the third, which gives 3.
             setI32(body, 0, 1000);
             auto f = withGood();
             sigdb::appendRecord(f, body);
             sigdb::appendRecord(f, goodBody);
             return f;
         },
         1, 3},
        {"pattern past the body",
         [&] {
             auto body = goodBody;
             // Cut to 46 bytes: the five texts and one byte after them, so the fields of part 0
             // cannot be read.
             body.resize(part0 + 1);
             auto f = withGood();
             sigdb::appendRecord(f, body);
             return f;
         },
         1, 2},
        {"size fields cut off",
         [&] {
             auto body = goodBody;
             // Dropping the last 3 bytes leaves the final size field incomplete.
             body.resize(body.size() - 3);
             auto f = withGood();
             sigdb::appendRecord(f, body);
             sigdb::appendRecord(f, goodBody);
             return f;
         },
         1, 3},
        {"file ends inside a length field",
         [&] {
             auto f = withGood();
             // Two bytes stand where a 4-byte record length would start. Tolerant rules end the
             // load there with the one good record.
             f.push_back(0x10);
             f.push_back(0x00);
             return f;
         },
         1, 1},
    };
    // Default rules: every case fails with a single error box that has an OK button and names the
    // path, and only the records before the damage are kept.
    for (const Case& c : cases) {
        prompts_.clear();
        TFileSigDataBase db;
        const QString path = writeFile(c.make());
        EXPECT_FALSE(db.load(path)) << c.what;
        EXPECT_EQ(db.count(), c.recordsKept) << c.what;
        EXPECT_EQ(
            promptTexts(),
            std::vector<QString>{QStringLiteral("Signature database %1 has bad format!").arg(path)})
            << c.what;
        ASSERT_FALSE(prompts_.empty());
        EXPECT_EQ(prompts_[0].icon, platform::PromptIcon::Error);
        EXPECT_EQ(prompts_[0].buttons, platform::PromptButtons::Ok);
        db.buildIndex();  // whatever was kept can still be indexed and matched
        std::int32_t size = 0;
        const std::vector<std::uint8_t> data(64, 'B');
        // The result is not checked; the call only has to run on a partly loaded database.
        db.findSignature(data, size);
    }

    // Tolerant rules: load succeeds exactly when keptWhenTolerant is not -1, and only a failing
    // load shows a box.
    SignatureDatabaseRules tolerant;
    tolerant.checkMagicLength = false;
    tolerant.keepDamagedRecords = true;
    for (const Case& c : cases) {
        prompts_.clear();
        TFileSigDataBase db(tolerant);
        const QString path = writeFile(c.make());
        EXPECT_EQ(db.load(path), c.keptWhenTolerant >= 0) << c.what;
        EXPECT_EQ(db.count(), std::max(c.keptWhenTolerant, 0)) << c.what;
        EXPECT_EQ(prompts_.size(), c.keptWhenTolerant >= 0 ? 0u : 1u) << c.what;
        db.buildIndex();
        std::int32_t size = 0;
        const std::vector<std::uint8_t> data(64, 'B');
        db.findSignature(data, size);
    }
}

TEST_F(SigDbLoad, MissingFileAndAFileWithoutRecords) {
    TFileSigDataBase db;
    const QString missing = dir_.filePath("nothere.dat");
    EXPECT_FALSE(db.load(missing));
    EXPECT_EQ(
        promptTexts(),
        std::vector<QString>{QStringLiteral("Cannot find signature database %1!").arg(missing)});
    prompts_.clear();
    // A header with no records is a valid, empty database and shows no message.
    EXPECT_TRUE(db.load(writeFile(sigdb::encodeHeader())));
    EXPECT_EQ(db.count(), 0);
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(SigDbLoad, ExtensionsKeepOnlyLettersAndDigits) {
    // Each byte that is not an ASCII letter or digit becomes one underscore, so the length is
    // kept. ../../etc has six such bytes, and byte 0xE9 and the embedded zero are replaced as
    // well.
    const std::pair<std::string, const char*> cases[] = {
        {"JPG", "JPG"},  {"../../etc", "______etc"}, {"a/b", "a_b"},
        {"a\\b", "a_b"}, {"tar.gz", "tar_gz"},       {std::string("x\0y", 3), "x_y"},
        {"\t\n", "__"},  {"\xE9t\xE9", "_t_"},       {"", ""},
    };
    std::vector<sigdb::RecordSpec> records;
    for (const auto& c : cases)
        records.push_back(record(c.first, {part(0, "X")}));
    TFileSigDataBase db;
    ASSERT_TRUE(db.load(writeFile(sigdb::encodeDatabase(records))));
    ASSERT_EQ(db.count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(db.list()[i]->extension, QByteArray(cases[i].second)) << i;
}

TEST_F(SigDbLoad, LoadingTwiceDoublesTheRecordsAndReloadDoesNot) {
    TFileSigDataBase db;
    db.fileName = writeFile(sigdb::encodeDatabase({fullRecord(), record("A", {part(0, "A")})}));
    ASSERT_TRUE(db.load(db.fileName));
    // load appends to the list without clearing it, so the second call makes 4. reload starts over
    // from fileName and gives 2.
    ASSERT_TRUE(db.load(db.fileName));
    EXPECT_EQ(db.count(), 4);
    ASSERT_TRUE(db.reload());
    EXPECT_EQ(db.count(), 2);
    db.buildIndex();
    // clearList also drops the index built just before it.
    db.clearList();
    EXPECT_EQ(db.count(), 0);
    EXPECT_TRUE(db.indexGroups().empty());
}

TEST_F(SigDbLoad, RecordsThatCanNeverMatchStayOutOfTheIndex) {
    TFileSigDataBase db;
    // NONE has no parts, NEG and NEG1 have a negative offset in part 0 or part 1, and P1ONLY has
    // no part 0. FAR's 32 bytes at 0x7FFFFFF0 reach past the largest 32-bit offset. All of them
    // load, but only GOOD is indexed.
    loadRecords(db, {
                        record("NONE", {}),
                        record("NEG", {part(-4, "AB"), part(0, "AB")}),
                        record("NEG1", {part(0, "AB"), part(-1, "X")}),
                        record("P1ONLY", {sigdb::PartSpec{}, part(0, "AB")}),
                        record("FAR", {part(0x7FFFFFF0, std::string(32, 'A'))}),
                        record("GOOD", {part(0, "AB")}),
                    });
    EXPECT_EQ(db.count(), 6);
    ASSERT_EQ(db.indexedRecords().size(), 1u);
    EXPECT_EQ(db.indexedRecords()[0]->extension, "GOOD");
    // size starts at 7 and must come back as 0, since GOOD has no size field.
    std::int32_t size = 7;
    const std::vector<std::uint8_t> data = bytesOf("ABXXXXXXXXXXXXXXXXXXXXXX");
    const TFileSig* hit = db.findSignature(data, size);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->extension, "GOOD");
    EXPECT_EQ(size, 0);
}
