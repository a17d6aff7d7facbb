#pragma once

#include <QLatin1StringView>

// The names host and page share: events between the host and the two pages, and the host
// commands a page may invoke. On the wire they stay these exact strings.
namespace zorv {

namespace events {
inline constexpr QLatin1StringView toggle{"zorv:toggle"};
inline constexpr QLatin1StringView payment{"zorv:payment"};
inline constexpr QLatin1StringView expanded{"zorv:expanded"};
inline constexpr QLatin1StringView resurface{"zorv:resurface"};
inline constexpr QLatin1StringView overlayFocus{"zorv:overlay-focus"};
inline constexpr QLatin1StringView coreState{"zorv:core-state"};
inline constexpr QLatin1StringView coreTheme{"zorv:core-theme"};
} // namespace events

namespace commands {
inline constexpr QLatin1StringView setGlobalShortcut{"set_global_shortcut"};
inline constexpr QLatin1StringView openPaymentGateway{"open_payment_gateway"};
} // namespace commands

} // namespace zorv
