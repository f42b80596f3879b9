/*
 * Supplies the pass context's default clock from the C library's time.
 */
#include "wiper/engine/passes/PassContext.h"

#include <ctime>

std::uint64_t systemSeconds() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}
