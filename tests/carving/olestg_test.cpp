// Compound-document typing and the storage walk, on compound files made here by "gsf createole"
// (each file of a folder becomes a stream, each sub-folder a storage) and by libgsf's writer.

#include "carving/olestg.h"
#include "carving/filsigdb.h"
#include "support/BuildFixture.h"

#include <gtest/gtest.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One element of the compound file to make; its path and bytes are written as a file under the
// source folder.
struct Element {
    QString path;  // relative; '/' makes storages
    QByteArray data;
};

// Puts head at offset at of a zero-filled array of size bytes; left(size) cuts back a head that
// runs past the end, since replace would grow the array. padded(filler + "FlashPix", 54) gives the
// 40 bytes of text followed by 14 zeros.
QByteArray padded(QByteArray head, int size, int at = 0) {
    QByteArray data(size, '\0');
    data.replace(at, head.size(), head);
    return data.left(size);
}

// The stream name CompObj led by the byte 1, which the CompObj typing rules read.
const QString kCompObj = QStringLiteral("\001CompObj");

class OleCompoundFiles : public ::testing::Test {
protected:
    // A skip in SetUp also skips the test body; the temporary dir must exist before anything else
    // runs.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (testsupport::findTool(QStringLiteral("gsf")).isEmpty())
            GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    }

    // A compound file holding the elements, made once per build; empty on failure (the test
    // then fails).
    static QString make(const std::vector<Element>& elements) {
        // The recipe text lists each element's path with its bytes in hex, so each element set
        // gives its own text, handed to buildFixture under the name ole.
        QString recipe = QStringLiteral("gsf createole");
        for (const Element& e : elements)
            recipe += '\n' + e.path + ' ' + QString::fromLatin1(e.data.toHex());
        const testsupport::BuiltFixture built =
            testsupport::buildFixture("ole", recipe, [&](const QString& dir) -> QString {
                const QString source = dir + QStringLiteral("/src");
                QStringList top;
                // Each element becomes a file, with its parent folders made first; top keeps each
                // first path segment once, in order of first use.
                for (const Element& e : elements) {
                    const QString file = source + QLatin1Char('/') + e.path;
                    QDir().mkpath(QFileInfo(file).path());
                    QFile f(file);
                    if (!f.open(QIODevice::WriteOnly) || f.write(e.data) != e.data.size())
                        return "cannot write " + file;
                    const QString first = e.path.section(QLatin1Char('/'), 0, 0);
                    if (!top.contains(first))
                        top << first;
                }
                QString log;
                // gsf createole gets doc.MOF and the top-level names only, with source as
                // runTool's last argument; sub-folders come in through their top folder and become
                // storages.
                if (!testsupport::runTool("gsf", QStringList{"createole", dir + "/doc.MOF"} + top,
                                          &log, source))
                    return log;
                return {};
            });
        // Non-fatal, so the caller's ASSERT on an empty answer ends the test.
        EXPECT_TRUE(built.error.isEmpty()) << built.error.toStdString();
        return built.dir.isEmpty() ? QString() : built.file("doc.MOF");
    }

    // detectStorageFile gets a sentinel extension so the test can check that a false answer leaves
    // it untouched; false gives nullopt, true the extension it wrote.
    static std::optional<QString> type(const QString& file, SignatureDatabaseRules rules = {}) {
        TFileSigDataBase db(std::move(rules));
        QString extension = QStringLiteral("unchanged");
        if (!db.detectStorageFile(file, extension)) {
            EXPECT_EQ(extension, QStringLiteral("unchanged"));
            return std::nullopt;
        }
        return extension;
    }

    QTemporaryDir dir_;
};

// One typing case: the elements to store and the extension expected, or nullopt for no type.
struct TypingCase {
    const char* label;
    std::vector<Element> elements;
    std::optional<QString> expected;
};

// Lets googletest print a case by its label.
std::ostream& operator<<(std::ostream& os, const TypingCase& c) {
    return os << c.label;
}

std::vector<TypingCase> typingCases() {
    std::vector<TypingCase> cases;
    // Stream names that type a file by themselves; each becomes a one-stream file holding body.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"WordDocument", ".DOC"},
        {"Workbook", ".XLS"},
        {"PP40", ".PPT"},
        {"PowerPoint Document", ".PPT"},
        {"PageMaker", ".P65"},
        {"LtfMainImage", ".UFO"},
        {"MN0", ".WDB"},
        {"VisioDocument", ".VSD"},
        {"StarDrawDocument3", ".SDA"},
        {"StarWriterDocument", ".SDW"},
        {"StarCalcDocument", ".VOR"},
    };
    for (const auto& [name, ext] : names)
        cases.push_back({name, {{QString::fromLatin1(name), "body"}}, QString::fromLatin1(ext)});

    // 32 bytes of filler put the CompObj text at offset 32, where the rule reads it.
    const QByteArray filler(32, 'z');
    cases.push_back({"CompObj FlashPix", {{kCompObj, padded(filler + "FlashPix", 100)}}, ".FPX"});
    cases.push_back({"CompObj Picture It",
                     {{kCompObj, padded(filler + "Microsoft Picture It!", 100)}},
                     ".MIX"});
    cases.push_back(
        {"CompObj Publisher", {{kCompObj, padded(filler + "Microsoft Publisher", 600)}}, ".PUB"});
    // The CompObj length limit: 55 bytes types the file and 54 bytes does not, though the text at
    // 32 to 39 fits in both.
    cases.push_back({"CompObj of 55 bytes", {{kCompObj, padded(filler + "FlashPix", 55)}}, ".FPX"});
    cases.push_back(
        {"CompObj of exactly 54 bytes", {{kCompObj, padded(filler + "FlashPix", 54)}}, {}});
    // The text must stand at offset 32 and match case exactly.
    cases.push_back({"CompObj text not at 32", {{kCompObj, padded("FlashPix", 100)}}, {}});
    cases.push_back(
        {"CompObj text in another case", {{kCompObj, padded(filler + "FLASHPIX", 100)}}, {}});

    // CONTENTS with PPUBII types at 23 bytes but not at 22, and other text does not type at all.
    cases.push_back({"CONTENTS PPUBII", {{"CONTENTS", padded("PPUBII", 23)}}, ".PPF"});
    cases.push_back({"contents Works", {{"contents", padded("Microsoft Works", 40)}}, ".WPS"});
    cases.push_back({"Contents of exactly 22 bytes", {{"Contents", padded("PPUBII", 22)}}, {}});
    cases.push_back({"CONTENTS other text", {{"CONTENTS", padded("Microsoft Word", 40)}}, {}});

    // Names are matched with their case, and only streams count: a storage named Workbook gives
    // nothing.
    cases.push_back({"workbook in lower case", {{"workbook", "body"}}, {}});
    cases.push_back({"WORDDOCUMENT in upper case", {{"WORDDOCUMENT", "body"}}, {}});
    cases.push_back({"unknown streams only", {{"Data", "x"}, {"Table", "y"}}, {}});
    cases.push_back({"storage named like a stream rule", {{"Workbook/Inner", "x"}}, {}});

    // A name rule still applies when the stream is two storages down.
    cases.push_back({"stream rule inside nested storages",
                     {{"ObjectPool/_1/WordDocument", "body"}, {"Other", "x"}},
                     ".DOC"});
    // The content rules read the stream of that name at the root: a nested one gives nothing
    // when the root has none, and the root's one is read when it has.
    cases.push_back({"nested CONTENTS without a root CONTENTS",
                     {{"Obj/CONTENTS", padded("Microsoft Works", 40)}},
                     {}});
    // The root's own CONTENTS is too short to be examined, but the nested one is long enough and
    // brings the root's bytes to the comparison.
    cases.push_back({"nested CONTENTS read through the root's",
                     {{"Obj/CONTENTS", padded("nothing", 40)}, {"CONTENTS", padded("PPUBII", 20)}},
                     ".PPF"});
    return cases;
}

// Runs each typing case in the fixture, so SetUp's skip and make apply.
class OleTyping : public OleCompoundFiles, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(OleTyping, GivesTheExtensionOfTheFirstRuleThatApplies) {
    const QString file = make(GetParam().elements);
    ASSERT_FALSE(file.isEmpty()) << "gsf createole failed";
    EXPECT_EQ(type(file), GetParam().expected);
}

// googletest names take only letters, digits and underscores, so every other character of the
// label becomes an underscore: CompObj of 55 bytes becomes CompObj_of_55_bytes.
INSTANTIATE_TEST_SUITE_P(Rules, OleTyping, ::testing::ValuesIn(typingCases()),
                         [](const ::testing::TestParamInfo<TypingCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The walk visits every element, the elements of a storage before the storage itself, and
// the first rule met in that order decides.
TEST_F(OleCompoundFiles, WalkOrderDecidesAndStopsAtTheFirstHit) {
    // Five streams in two nested storages; the walk should see seven elements, the five streams
    // plus Sub and Deeper.
    const QString file = make({{"WordDocument", "w"},
                               {"Workbook", "x"},
                               {"PP40", "p"},
                               {"Sub/Deeper/Leaf", "12345"},
                               {"Sub/Stream", "s"}});
    ASSERT_FALSE(file.isEmpty());

    TStorage storage;
    ASSERT_TRUE(storage.open(file));
    // Name and depth of each element in walk order.
    std::vector<std::pair<QString, int>> seen;
    QString firstTyped;
    storage.enumerate(
        [&](const TStatStg& stat, int depth, void* user) {
            EXPECT_EQ(user, &seen);
            seen.emplace_back(stat.name, depth);
            if (stat.name == QLatin1String("Leaf")) {
                EXPECT_EQ(stat.type, TStatStg::kStream);
                EXPECT_EQ(stat.size, 5U);
            }
            if (stat.name == QLatin1String("Deeper") || stat.name == QLatin1String("Sub")) {
                EXPECT_EQ(stat.type, TStatStg::kStorage);
            }
            // The order of siblings is read from the walk rather than assumed, so the expected
            // type is that of whichever typed stream came first.
            if (firstTyped.isEmpty() &&
                (stat.name == QLatin1String("WordDocument") ||
                 stat.name == QLatin1String("Workbook") || stat.name == QLatin1String("PP40")))
                firstTyped = stat.name;
            return true;
        },
        &seen);
    ASSERT_EQ(seen.size(), 7U);
    const auto at = [&](const QString& name) {
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i].first == name)
                return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_LT(at(QStringLiteral("Leaf")), at(QStringLiteral("Deeper")));
    EXPECT_LT(at(QStringLiteral("Deeper")), at(QStringLiteral("Sub")));
    // Depth counts from 0 for the root's elements, so Leaf inside Sub/Deeper is at 2.
    EXPECT_EQ(seen[static_cast<std::size_t>(at(QStringLiteral("Leaf")))].second, 2);
    EXPECT_EQ(seen[static_cast<std::size_t>(at(QStringLiteral("Sub")))].second, 0);

    const QString expected = firstTyped == QLatin1String("WordDocument") ? QStringLiteral(".DOC")
                             : firstTyped == QLatin1String("Workbook")   ? QStringLiteral(".XLS")
                                                                         : QStringLiteral(".PPT");
    EXPECT_EQ(type(file), expected);

    // A callback that answers false ends its level only: the enclosing level goes on.
    std::vector<QString> visited;
    // Only depth 0 answers true: after a nested element answers false its level stops, yet the
    // root level still goes on to its remaining elements.
    storage.enumerate(
        [&](const TStatStg& stat, int depth, void*) {
            visited.push_back(stat.name);
            return depth == 0;
        },
        nullptr);
    EXPECT_EQ(visited.size(), 6U);  // one of Sub's two elements is left out
}

TEST_F(OleCompoundFiles, StreamsAreReadOnlyAndAnswerTheirSize) {
    const QString file = make({{"Data", "0123456789"}, {"Sub/Inner", "x"}});
    ASSERT_FALSE(file.isEmpty());
    TStorage storage;
    ASSERT_TRUE(storage.open(file));
    EXPECT_EQ(storage.openStream(QStringLiteral("Missing")), nullptr);
    EXPECT_EQ(storage.openStream(QStringLiteral("Sub")), nullptr);  // a storage is no stream
    // Data holds the ten bytes 0 to 9; buf takes four at a time.
    auto stream = storage.openStream(QStringLiteral("Data"));
    ASSERT_NE(stream, nullptr);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(stream->Read(buf), 4);
    // size() leaves the position after the first read at 4, so the next read starts at '4'.
    EXPECT_EQ(stream->size(), 10);  // answered without moving
    EXPECT_EQ(stream->Read(buf), 4);
    EXPECT_EQ(buf[0], '4');
    // Seeking one byte back from the end lands at position 9, leaving a single byte to read.
    EXPECT_EQ(stream->Seek(-1, TStorageStream::Origin::End), 9);
    EXPECT_EQ(stream->Read(buf), 1);
    EXPECT_EQ(buf[0], '9');
    EXPECT_EQ(stream->Read(buf), 0);
    // Writes store nothing, and SetSize leaves the size at 10.
    EXPECT_EQ(stream->Write(buf), 0);
    stream->SetSize(0);
    EXPECT_EQ(stream->size(), 10);

    // After close the storage reports not open and opens no streams.
    storage.close();
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.openStream(QStringLiteral("Data")), nullptr);
}

TEST_F(OleCompoundFiles, DamagedOrForeignFilesGiveNoType) {
    // A 20000-byte filler stream makes the file span many sectors, so the cuts below fall at many
    // places inside it.
    const QString good = make({{"Filler", QByteArray(20000, 'f')}, {"WordDocument", "w"}});
    ASSERT_FALSE(good.isEmpty());
    ASSERT_EQ(type(good), QStringLiteral(".DOC"));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    const auto write = [&](const QString& name, const QByteArray& data) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    };

    // Carved copies often run on into foreign bytes: the type stays.
    QByteArray tail(100000, '\0');
    // Deterministic filler bytes from i * 7919 shifted right by 3, truncated to char.
    for (int i = 0; i < tail.size(); ++i)
        tail[i] = static_cast<char>((i * 7919) >> 3);
    EXPECT_EQ(type(write(QStringLiteral("tail.MOF"), bytes + tail)), QStringLiteral(".DOC"));

    // Copies cut short anywhere: never a crash, and no type once the directory is gone.
    for (const int length : {0, 8, 511, 512, 1024, 4096}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(type(write(QStringLiteral("cut%1.MOF").arg(length), bytes.left(length))),
                  std::nullopt);
    }
    // Longer cuts, every 2048 bytes, are checked only for running through; their answer is not
    // examined.
    for (qsizetype length = 4096; length < bytes.size(); length += 2048)
        type(write(QStringLiteral("cut.MOF"), bytes.left(length)));

    // Headers with damaged fields (sector shift, counts, directory start) and random bodies.
    for (const int at : {0x1E, 0x2C, 0x30, 0x3C, 0x40, 0x44, 0x48, 0x4C}) {
        QByteArray damaged = bytes;
        for (int i = 0; i < 4; ++i)
            damaged[at + i] = static_cast<char>(0xFF - i);
        type(write(QStringLiteral("damaged.MOF"), damaged));
    }

    // Plain text, a file that does not exist and a folder all give no type.
    EXPECT_EQ(type(write(QStringLiteral("text.MOF"), "not a compound file")), std::nullopt);
    EXPECT_EQ(type(dir_.filePath(QStringLiteral("missing.MOF"))), std::nullopt);
    EXPECT_EQ(type(dir_.path()), std::nullopt);  // a folder
}

TEST_F(OleCompoundFiles, EmptyCompoundFileHasNoType) {
    // Writes through libgsf a compound file with no elements at all, a file gsf createole is not
    // asked to make.
    gsf_init();
    const QString path = dir_.filePath(QStringLiteral("empty.MOF"));
    GError* error = nullptr;
    GsfOutput* output = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    ASSERT_NE(output, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(output);
    // Closing the outfile writes the file; both objects are then released.
    ASSERT_TRUE(gsf_output_close(GSF_OUTPUT(ole)));
    g_object_unref(ole);
    g_object_unref(output);

    TStorage storage;
    ASSERT_TRUE(storage.open(path));
    int elements = 0;
    // The comma operator counts the element and still answers true.
    storage.enumerate([&](const TStatStg&, int, void*) { return ++elements, true; }, nullptr);
    EXPECT_EQ(elements, 0);
    // An empty compound file opens and walks, but gives no type.
    EXPECT_EQ(type(path), std::nullopt);
}

// The typing rules of the Mac program: the whole tree is walked and the last stream that gives a
// type wins, three more names type by themselves, and the root's CompObj has the last word.
SignatureDatabaseRules walkWholeTreeRules() {
    // Three switches from the defaults: no stop at the first typed stream, the three extra names
    // type by themselves, and the root CompObj is read after the walk.
    SignatureDatabaseRules rules;
    rules.typing.firstMatchWins = false;
    rules.typing.contentsByName = true;
    rules.typing.compObjAfterWalk = true;
    return rules;
}

TEST_F(OleCompoundFiles, RulesCanTypeByTheWholeTreeAndTheRootCompObj) {
    const QByteArray filler(32, 'z');
    // Against the default cases: lower-case contents with Works text typed .WPS there but nothing
    // here, and a 40-byte CompObj types here though 54 bytes was too short there.
    const struct {
        const char* label;
        std::vector<Element> elements;
        std::optional<QString> expected;
    } cases[] = {
        {"Book", {{"Book", "b"}}, ".XLS"},
        {"Contents by its name", {{"Contents", "anything"}}, ".PPF"},
        {"CONTENTS by its name", {{"CONTENTS", "anything"}}, ".WPS"},
        {"contents in another case", {{"contents", padded("Microsoft Works", 40)}}, {}},
        {"a short CompObj", {{kCompObj, padded(filler + "FlashPix", 40)}}, ".FPX"},
        {"CompObj replaces the names",
         {{"WordDocument", "w"}, {kCompObj, padded(filler + "Microsoft Publisher", 80)}},
         ".PUB"},
        {"a nested CompObj without one at the root",
         {{"Obj/" + kCompObj, padded(filler + "FlashPix", 80)}},
         {}},
    };
    for (const auto& c : cases) {
        const QString file = make(c.elements);
        ASSERT_FALSE(file.isEmpty()) << c.label;
        EXPECT_EQ(type(file, walkWholeTreeRules()), c.expected) << c.label;
    }

    // Two typed streams: the one the walk meets last decides.
    const QString both = make({{"Workbook", "x"}, {"WordDocument", "w"}, {"Data", "d"}});
    ASSERT_FALSE(both.isEmpty());
    TStorage storage;
    ASSERT_TRUE(storage.open(both));
    QStringList order;
    storage.enumerate(
        [&](const TStatStg& stat, int, void*) {
            if (stat.name != QLatin1String("Data"))
                order << stat.name;
            return true;
        },
        nullptr);
    ASSERT_EQ(order.size(), 2);
    // Under these rules the typed stream the walk meets last decides, under the defaults the
    // first, so the two answers differ.
    const QString last = order.back() == QLatin1String("Workbook") ? ".XLS" : ".DOC";
    const QString first = last == QLatin1String(".XLS") ? ".DOC" : ".XLS";
    EXPECT_EQ(type(both, walkWholeTreeRules()), last);
    EXPECT_EQ(type(both), first);
}

}  // namespace
