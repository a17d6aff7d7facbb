/*
 * Defines the logging category that the shell's warnings go to.
 */
#include "shelllogging.h"

Q_LOGGING_CATEGORY(lcShell, "zorv.shell")
