#include "apierror.h"

namespace zorv {

QString errorDisplayText(const std::exception_ptr &error, const QString &fallback)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        // A refusal without a detail still says something: its status and text.
        return apiError.detail().isEmpty() ? apiError.message() : apiError.detail();
    } catch (const std::exception &other) {
        const QString message = QString::fromStdString(other.what());
        if (!message.isEmpty())
            return message;
    } catch (...) {
    }
    return fallback;
}

} // namespace zorv
