#pragma once

// Reading the chat screen's thread in tests.
#include "threadmodel.h"

// Whether some row of the thread is still typing itself out.
inline bool anyTyping(zorv::ThreadModel *items)
{
    for (int row = 0; row < items->rowCount(); ++row) {
        if (items->data(items->index(row), zorv::ThreadModel::TypewriterModeRole).toBool())
            return true;
    }
    return false;
}
