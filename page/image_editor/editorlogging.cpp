#include "editorlogging.h"

Q_LOGGING_CATEGORY(zorvEditor, "zorv.editor")
