// A graphics import filter built for the tests. It refuses to import unless the program called
// its entry points as a filter expects: information version 2 with the flags word, and both
// dialogs switched off through SetFilterPref.

#include "platform/desktop/GraphicsFilterAbi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Filled in only by SetFilterPref; the import entry point refuses to work unless both flags are
// set.
struct Prefs {
    bool progressOff = false;
    bool optionsOff = false;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetFilterInfo(int16_t version, const char* ini,
                                                         void** prefs, uint32_t* flags) {
    // Any version, ini path or flags word other than the expected ones gives 1 and leaves prefs
    // untouched.
    if (version != TE_FILTER_INFO_VERSION || ini != nullptr || flags == nullptr ||
        *flags != TE_FILTER_INFO_FLAGS || prefs == nullptr)
        return 1;
    *prefs = std::calloc(1, sizeof(Prefs));
    // calloc zeroes the block, so both flags start false until SetFilterPref switches each one
    // off; the block is not freed here.
    return 0;
}

__attribute__((visibility("default"))) int SetFilterPref(void* prefs, const char* item,
                                                         const void* value, int16_t size,
                                                         int16_t type) {
    auto* p = static_cast<Prefs*>(prefs);
    // size 2 fits "No" and its terminating zero; any other value, size or type gives 1.
    if (p == nullptr || size != 2 || type != 1 ||
        std::strcmp(static_cast<const char*>(value), "No"))
        return 1;
    // An item name other than the two dialogs, given "No", still returns 0 and changes nothing.
    if (std::strcmp(item, "ShowProgressDialog") == 0)
        p->progressOff = true;
    if (std::strcmp(item, "ShowOptionsDialog") == 0)
        p->optionsOff = true;
    return 0;
}

__attribute__((visibility("default"))) int TE_IMPORT_NAME(void* context, const TeFileSpec* file,
                                                          TePicture* picture, void* prefs) {
    const auto* p = static_cast<const Prefs*>(prefs);
    // The return codes 2 to 5 tell apart the causes of refusal, so a test can see which check
    // failed.
    if (context != nullptr || p == nullptr || !p->progressOff || !p->optionsOff)
        return 2;
    // Every byte before the path offset must be zero; only the bytes from that offset on are read,
    // as a path.
    for (int i = 0; i < TE_FILESPEC_PATH_OFFSET; ++i)
        if (file->bytes[i] != 0)
            return 3;
    const char* path = reinterpret_cast<const char*>(file->bytes + TE_FILESPEC_PATH_OFFSET);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return 4;
    unsigned w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
    const int n = std::fscanf(f, "TEFILTER %u %u %u %u %u %u", &w, &h, &r, &g, &b, &a);
    std::fclose(f);
    // The file must hold "TEFILTER" and six numbers; a width or height of 0 or above 4096 is
    // refused, which caps the pixel buffer at 4096 * 4096 * 4 bytes.
    if (n != 6 || w == 0 || h == 0 || w > 4096 || h > 4096)
        return 5;
    // Four bytes per pixel in r, g, b, a order, every pixel the same colour; the buffer is handed
    // out through picture and not freed here.
    auto* pixels = static_cast<unsigned char*>(std::malloc(std::size_t{w} * h * 4));
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        pixels[4 * i] = static_cast<unsigned char>(r);
        pixels[4 * i + 1] = static_cast<unsigned char>(g);
        pixels[4 * i + 2] = static_cast<unsigned char>(b);
        pixels[4 * i + 3] = static_cast<unsigned char>(a);
    }
    picture->width = w;
    picture->height = h;
    picture->pixels = pixels;
    picture->right = static_cast<int32_t>(2 * w);  // shown at twice its pixel size
    picture->bottom = static_cast<int32_t>(2 * h);
    picture->unitsPerInch = 96;
    return 0;
}

#ifdef TE_EXPORT_FILTER_VERSION
// Compiled only when TE_EXPORT_FILTER_VERSION is defined, so the same source can build a filter
// with or without this entry point.
__attribute__((visibility("default"))) int GetFilterVersion(void) {
    return 1;
}
#endif
}
