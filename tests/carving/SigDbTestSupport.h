#pragma once
// Shared pieces of the signature database tests: a temporary folder, a recorder for the
// message boxes the loader shows, and short ways to write record specs.

#include "carving/SigDbWriter.h"
#include "carving/filsigdb.h"
#include "platform/desktop/Prompt.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

inline std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

inline sigdb::RecordSpec record(std::string ext, std::vector<sigdb::PartSpec> parts) {
    sigdb::RecordSpec r;
    r.extension = std::move(ext);
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i)
        r.parts[i] = std::move(parts[i]);
    return r;
}

inline sigdb::PartSpec part(std::int32_t offset, std::string_view pattern) {
    return sigdb::PartSpec{bytesOf(pattern), offset};
}

class SigDbFixture : public ::testing::Test {
protected:
    QString writeFile(const std::vector<std::uint8_t>& bytes, const QString& name = "db.dat") {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Writes the records, loads them into db and builds the index.
    void loadRecords(TFileSigDataBase& db, const std::vector<sigdb::RecordSpec>& records) {
        ASSERT_TRUE(db.load(writeFile(sigdb::encodeDatabase(records))));
        db.buildIndex();
    }
    std::vector<QString> promptTexts() const {
        std::vector<QString> out;
        for (const auto& p : prompts_)
            out.push_back(p.text);
        return out;
    }

    QTemporaryDir dir_;
    std::vector<platform::PromptRequest> prompts_;
    platform::ScopedPromptHandler handler_{[this](const platform::PromptRequest& r) {
        prompts_.push_back(r);
        return platform::PromptResult::Ok;
    }};
};
