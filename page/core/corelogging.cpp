#include "corelogging.h"

Q_LOGGING_CATEGORY(lcCore, "zorv.core")
