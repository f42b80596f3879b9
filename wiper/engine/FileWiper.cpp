#include "wiper/engine/FileWiper.h"

FileWiper::FileWiper(FileWipeContext context) : m_context(std::move(context)) {}
