#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

#include <optional>

namespace zorv {

// How a payment window ended, as the page reads it in "zorv:payment".
enum class PaymentOutcome { Success, Cancel };
QString paymentOutcomeText(PaymentOutcome outcome);

// The in-app addresses a payment page navigates to when it is done.
inline constexpr QLatin1StringView paymentScheme{"zorv"};
inline constexpr QLatin1StringView paymentResultPrefix{"zorv://payment/"};
inline constexpr QLatin1StringView paymentSuccessPrefix{"zorv://payment/success"};

// Addresses past this length are refused before parsing: a payment link is short, and nothing a
// page passes in should grow the host's memory or its error texts without bound.
inline constexpr qsizetype maxPaymentUrlLength = 8 * 1024;

// The text a navigation's address is compared on: the parser's normalised form (lower-case scheme
// and host, percent-encoding kept as is).
QString normalisedAddress(const QUrl &url);

// The outcome a navigation to `address` (normalised text) reports; none when it is not a result
// navigation and may load. The comparison is a case-sensitive plain prefix.
std::optional<PaymentOutcome> paymentResult(QStringView address);

// What the payment window does with one navigation of its page.
enum class PaymentNavigation {
    Load,   // a web address (or an empty frame) that may load
    Refuse, // blocked, nothing reported: another scheme, or a result address from an inner frame
    Result, // the page's main frame reached a result address: report it and close
};

// Only the main frame ends a payment: a frame or an advert inside the page could otherwise claim
// success. Only web addresses load: any other scheme would be handed to the operating system (its
// settings, its search, an installed app) from a page we do not control.
PaymentNavigation paymentNavigation(const QUrl &url, bool mainFrame);

// A payment address checked for opening: `url` when it may be loaded, else `error`, which starts
// with "invalid payment url: " and never repeats the address (it may carry a session token).
struct PaymentUrlCheck {
    QUrl url;
    QString error;
};
PaymentUrlCheck checkPaymentUrl(const QString &text);

} // namespace zorv
