#include "pictures/JpegLoader.h"

#include <QIODevice>
#include <QtGlobal>
#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's extended colour spaces (JCS_EXT_*) are needed"
#endif

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr int kRowsPerRead = 16;

// Everything one decode needs, kept out of the frame that calls setjmp: a longjmp back into that
// frame then skips no destructor, and nothing it reads afterwards lives in a register.
struct JpegDecode {
    JpegDecode(QIODevice& s, const TJpegRequest& r) : stream(s), request(r) {}

    QIODevice& stream;
    const TJpegRequest& request;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    std::array<JOCTET, kInputBlock> input{};
    bool startOfFile = true;
    bool created = false;
    bool rowsDone = false;
    std::vector<JSAMPLE> cmykRow;
    QImage image;
    QString error;
    QString firstWarning;
};

JpegDecode& decodeOf(j_common_ptr cinfo) {
    return *static_cast<JpegDecode*>(cinfo->client_data);
}
JpegDecode& decodeOf(j_decompress_ptr cinfo) {
    return *static_cast<JpegDecode*>(cinfo->client_data);
}

QString messageText(j_common_ptr cinfo) {
    std::array<char, JMSG_LENGTH_MAX> text{};
    (*cinfo->err->format_message)(cinfo, text.data());
    return QString::fromLocal8Bit(text.data());
}

// The library's default ends the process; this one returns to the decode with the reason.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    JpegDecode& d = decodeOf(cinfo);
    // Without a backing store the library says so when the working memory would pass its cap.
    d.error = cinfo->err->msg_code == JERR_NO_BACKING_STORE
                  ? QStringLiteral("the picture needs more than %1 MB of working memory")
                        .arg(kMaxJpegWorkingMemory >> 20)
                  : messageText(cinfo);
    std::longjmp(d.jump, 1);
}

// Warnings (data cut short, corrupt entropy data) are kept, never printed.
void outputMessage(j_common_ptr cinfo) {
    JpegDecode& d = decodeOf(cinfo);
    if (d.firstWarning.isEmpty())
        d.firstWarning = messageText(cinfo);
}

void failWith(j_decompress_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

void warnWith(j_decompress_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
}

// Called by the library between pieces of work (at least once per row of blocks): a file with
// too many scans ends the decode as an error does, and so does the caller's stop.
void monitorProgress(j_common_ptr cinfo) {
    JpegDecode& d = decodeOf(cinfo);
    if (d.cinfo.input_scan_number > kMaxJpegScans)
        d.error = QStringLiteral("the file has more than %1 scans").arg(kMaxJpegScans);
    else if (d.request.stop && d.request.stop())
        d.error = QStringLiteral("the decoding was stopped");
    else
        return;
    std::longjmp(d.jump, 1);
}

// Source manager reading the stream in blocks.

void initSource(j_decompress_ptr cinfo) {
    decodeOf(cinfo).startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    JpegDecode& d = decodeOf(cinfo);
    qint64 got =
        d.stream.read(reinterpret_cast<char*>(d.input.data()), static_cast<qint64>(d.input.size()));
    if (got <= 0) {
        // End of the data (or a read error): an empty file is an error; otherwise an end marker
        // is inserted so that the library finishes the picture with what it has.
        if (d.startOfFile)
            failWith(cinfo, JERR_INPUT_EMPTY);
        warnWith(cinfo, JWRN_JPEG_EOF);
        d.input[0] = 0xFF;
        d.input[1] = JPEG_EOI;
        got = 2;
    }
    d.source.next_input_byte = d.input.data();
    d.source.bytes_in_buffer = static_cast<std::size_t>(got);
    d.startOfFile = false;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    JpegDecode& d = decodeOf(cinfo);
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > d.source.bytes_in_buffer) {
        remaining -= d.source.bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    d.source.next_input_byte += remaining;
    d.source.bytes_in_buffer -= remaining;
}

void termSource(j_decompress_ptr) {}

// The 8-bit CMYK samples of one row as RGB32. Adobe's files store the inks inverted.
void cmykToRgb32(const JSAMPLE* in, QRgb* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Runs the library. Returns false after an error (the reason is in d.error). The only locals
// live across setjmp are never changed after it.
bool decode(JpegDecode& d) {
    j_decompress_ptr cinfo = &d.cinfo;
    cinfo->err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.output_message = outputMessage;
    cinfo->client_data = &d;

    if (setjmp(d.jump) != 0)
        return d.rowsDone;  // an error after the last row still leaves a whole picture

    d.created = true;  // destroying a structure the library never set up is harmless
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = static_cast<long>(kMaxJpegWorkingMemory);

    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInputBuffer;
    d.source.skip_input_data = skipInputData;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.source.bytes_in_buffer = 0;
    d.source.next_input_byte = nullptr;
    cinfo->src = &d.source;
    d.progress.progress_monitor = monitorProgress;
    cinfo->progress = &d.progress;

    jpeg_read_header(cinfo, TRUE);

    cinfo->dct_method = JDCT_IFAST;
    cinfo->two_pass_quantize = FALSE;
    cinfo->dither_mode = JDITHER_ORDERED;
    if (!d.request.fitInto.isEmpty()) {
        cinfo->scale_num = static_cast<unsigned>(
            JpegScaleEighths(cinfo->image_width, cinfo->image_height, d.request.fitInto));
        cinfo->scale_denom = 8;
    }

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
#else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    jpeg_calc_output_dimensions(cinfo);

    const std::uint64_t bytes =
        std::uint64_t{cinfo->output_width} * std::uint64_t{cinfo->output_height} * 4u;
    if (bytes == 0 || bytes > kMaxJpegPictureBytes) {
        d.error = QStringLiteral("picture of %1 x %2 pixels is too big")
                      .arg(cinfo->output_width)
                      .arg(cinfo->output_height);
        return false;
    }
    // The library takes its working memory first: a file that needs too much is refused before
    // the picture is made.
    jpeg_start_decompress(cinfo);
    d.image = QImage(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                     QImage::Format_RGB32);
    if (d.image.isNull()) {
        d.error = QStringLiteral("no memory for a picture of %1 x %2 pixels")
                      .arg(cinfo->output_width)
                      .arg(cinfo->output_height);
        return false;
    }
    if (cmyk)
        d.cmykRow.resize(std::size_t{cinfo->output_width} * 4u);
    while (cinfo->output_scanline < cinfo->output_height) {
        if (cmyk) {
            JSAMPROW row = d.cmykRow.data();
            const JDIMENSION y = cinfo->output_scanline;
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
                break;
            cmykToRgb32(row, reinterpret_cast<QRgb*>(d.image.scanLine(static_cast<int>(y))),
                        cinfo->output_width, cinfo->saw_Adobe_marker != 0);
            continue;
        }
        std::array<JSAMPROW, kRowsPerRead> rows{};
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = d.image.scanLine(static_cast<int>(first + i));
        if (jpeg_read_scanlines(cinfo, rows.data(), count) == 0)
            break;
    }
    d.rowsDone = true;
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

int JpegScaleEighths(std::uint32_t width, std::uint32_t height, QSize box) {
    if (width == 0 || height == 0 || box.isEmpty())
        return 8;
    // What the picture shows of the box: the box's width or height, whichever binds first.
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    const std::uint64_t bw = static_cast<std::uint64_t>(box.width());
    const std::uint64_t bh = static_cast<std::uint64_t>(box.height());
    if (w <= bw && h <= bh)
        return 8;
    const bool widthBinds = w * bh >= h * bw;  // w / h >= bw / bh
    for (int n = 1; n < 8; ++n) {
        // The library's scaled size: the size times n / 8, rounded up.
        const std::uint64_t scaled = ((widthBinds ? w : h) * static_cast<std::uint64_t>(n) + 7) / 8;
        if (scaled >= (widthBinds ? bw : bh))
            return n;
    }
    return 8;
}

TJpegPicture LoadJpeg(QIODevice& stream, const TJpegRequest& request) {
    TJpegPicture result;
    auto d = std::make_unique<JpegDecode>(stream, request);
    if (!stream.isOpen() || !stream.isReadable()) {
        result.message = QStringLiteral("the stream is not open for reading");
        return result;
    }
    const bool ok = decode(*d);
    result.warnings = static_cast<int>(d->errors.num_warnings);
    result.scans = d->created ? d->cinfo.input_scan_number : 0;
    if (d->created)
        jpeg_destroy_decompress(&d->cinfo);
    if (ok) {
        result.image = std::move(d->image);
        result.message = d->firstWarning;
    } else {
        result.message = d->error;
    }
    return result;
}
