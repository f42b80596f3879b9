#pragma once
// The built-in picture and video detector: decides from the built-in table of magic patterns
// whether a sector begins a picture, camera raw file, sound or video file, and afterwards finishes
// recovered photos (true size and type).

#include <QString>
#include <cstdint>
#include <span>

class TImageDetection {
public:
    // Scan modes the detector answers to; any other mode finds nothing.
    static constexpr std::int32_t kPhotoMode = 1;
    static constexpr std::int32_t kVideoMode = 2;

    TImageDetection();
    TImageDetection(const TImageDetection&) = delete;
    TImageDetection& operator=(const TImageDetection&) = delete;

    // The type name (without a point, e.g. "JPG") of a file that starts at the beginning of data,
    // or empty. data is the sector followed by the sectors behind it; its size is the number of
    // bytes available, and nothing beyond it is read. Every call updates the movie context, so
    // the sectors of a scan must be classified in order with one detector.
    QString classify(std::span<const std::uint8_t> data, std::int32_t scanMode);

    // Finishes the recovered copy at path: finds the true end and type of camera raw and TIFF
    // copies, sets the copy's length and the new extension.
    void finishFile(const QString& path);
    // The extension (with point) the last finished copy should get, or empty to keep its name.
    const QString& newExtension() const { return newExtension_; }

private:
    QString photoType(std::span<const std::uint8_t> data) const;
    QString videoType(std::span<const std::uint8_t> data);

    std::int64_t end_ = -1;  // true length found by finishing; -1 when none
    QString newExtension_;   // with point, or empty
    // Set when the last classified sector began with a QuickTime preview atom: the "mdat" or
    // "moov" atom that follows it belongs to the same movie.
    bool movieContext_ = false;
};
