/* The entry points of a graphics import filter: a shared library that turns a picture file into
 * a picture the program can show. The program loads a registered filter, calls these entry
 * points in the order below on its GUI thread, and unloads the library again.
 *
 *   GetFilterInfo(2, NULL, &prefs, &flags)     flags holds TE_FILTER_INFO_FLAGS on entry; the
 *                                              filter may set prefs to a block it allocated
 *                                              with malloc(); the program releases it with
 *                                              free() after the import.
 *   SetFilterPref(prefs, item, value, 2, 1)    optional; called with "ShowProgressDialog" "No"
 *                                              and "ShowOptionsDialog" "No": a filter shows no
 *                                              window of its own.
 *   ImportGR(NULL, &fileSpec, &picture, prefs) (or ImportGr) fills the picture.
 *
 * A library that exports GetFilterVersion follows another convention and is never asked to
 * import. Plain C so that a filter can be written in any language with a C interface.
 */
#ifndef TEMBRIX_PLATFORM_GRAPHICSFILTERABI_H
#define TEMBRIX_PLATFORM_GRAPHICSFILTERABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TE_FILTER_INFO_VERSION 2
#define TE_FILTER_INFO_FLAGS 0x170000u
/* Room for the path: 8 reserved bytes, then the path (UTF-8, zero-terminated). */
#define TE_FILESPEC_PATH_OFFSET 8
#define TE_FILESPEC_PATH_MAX 4096
#define TE_FILESPEC_SIZE (TE_FILESPEC_PATH_OFFSET + TE_FILESPEC_PATH_MAX)
/* A picture has at most this many pixels on a side. */
#define TE_PICTURE_MAX_SIDE 65535u

/* The file to import: all zero except the path from TE_FILESPEC_PATH_OFFSET on. */
typedef struct TeFileSpec {
    unsigned char bytes[TE_FILESPEC_SIZE];
} TeFileSpec;

/* The picture a filter returns: width x height pixels of 4 bytes each (red, green, blue,
 * alpha), rows top-down without padding, allocated by the filter with malloc() and released
 * by the program with free(). The bounding box gives the size the picture is shown at (right
 * and bottom; the pixel size when they are not positive); unitsPerInch is informative.
 * The program zeroes the record before the call; pixels left NULL means no picture. */
typedef struct TePicture {
    uint32_t width;
    uint32_t height;
    unsigned char* pixels;
    int32_t left, top, right, bottom;
    uint16_t unitsPerInch;
} TePicture;

typedef int (*TeGetFilterInfoFn)(int16_t version, const char* ini, void** prefs, uint32_t* flags);
typedef int (*TeSetFilterPrefFn)(void* prefs, const char* item, const void* value, int16_t size,
                                 int16_t type);
typedef int (*TeGetFilterPrefFn)(void* prefs, const char* item, void* value, int16_t size,
                                 int16_t type);
typedef int (*TeImportFn)(void* context, const TeFileSpec* file, TePicture* picture, void* prefs);
typedef int (*TeGetFilterVersionFn)(void);

#ifdef __cplusplus
}
#endif

#endif
