#include "apierror.h"

namespace zorv {

QString errorDisplayText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        return apiError.detail();
    } catch (const std::exception &other) {
        return QString::fromStdString(other.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace zorv
