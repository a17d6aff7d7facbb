#include "paymentrules.h"

namespace zorv {

QString paymentOutcomeText(PaymentOutcome outcome)
{
    return outcome == PaymentOutcome::Success ? QStringLiteral("success") : QStringLiteral("cancel");
}

QString normalisedAddress(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<PaymentOutcome> paymentResult(QStringView address)
{
    if (address.size() < paymentResultPrefix.size() || !address.startsWith(paymentResultPrefix))
        return std::nullopt;
    return address.startsWith(paymentSuccessPrefix) ? PaymentOutcome::Success : PaymentOutcome::Cancel;
}

PaymentNavigation paymentNavigation(const QUrl &url, bool mainFrame)
{
    if (paymentResult(normalisedAddress(url)))
        return mainFrame ? PaymentNavigation::Result : PaymentNavigation::Refuse;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return PaymentNavigation::Load;
    // Frames a page makes empty or from inline markup load nothing from anywhere.
    if (scheme == QLatin1String("about")) {
        const QString path = url.path();
        return path == QLatin1String("blank") || path == QLatin1String("srcdoc") ? PaymentNavigation::Load
                                                                                  : PaymentNavigation::Refuse;
    }
    return PaymentNavigation::Refuse;
}

PaymentUrlCheck checkPaymentUrl(const QString &text)
{
    const auto refuse = [](const QString &reason) {
        return PaymentUrlCheck{QUrl(), QStringLiteral("invalid payment url: ") + reason};
    };
    if (text.size() > maxPaymentUrlLength)
        return refuse(QStringLiteral("longer than %1 characters").arg(maxPaymentUrlLength));
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || url.isRelative())
        return refuse(QStringLiteral("relative URL without a base"));
    if (!url.isValid()) {
        // The parser's text goes on to quote the whole address; only its first clause says what
        // is wrong.
        const QString reason = url.errorString().section(QStringLiteral("; "), 0, 0);
        return refuse(reason.isEmpty() ? QStringLiteral("not a URL") : reason);
    }
    // Only a web page is loaded in the payment window: script, file and data addresses would run
    // or show local content with the window's trust.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return refuse(QStringLiteral("only http and https addresses are opened, not %1:").arg(scheme));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("empty host"));
    return {url, {}};
}

} // namespace zorv
