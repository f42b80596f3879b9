#include "recovery/engine/diskfs.h"

#include "recovery/engine/CustomFile.h"

TCustomDrive::~TCustomDrive() = default;

TCustomFile::~TCustomFile() = default;
