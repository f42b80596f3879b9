#include "wiper/app/CDorvaneApp.h"

#include "wiper/app/CDeleteLog.h"
#include "wiper/engine/CWipeEngine.h"
