#include "accountlogging.h"

Q_LOGGING_CATEGORY(lcAccount, "zorv.account")
