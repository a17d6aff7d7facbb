#pragma once

namespace zorv::identity {

inline constexpr auto productName = "Zorv";
inline constexpr auto version = "0.2.2";
inline constexpr auto identifier = "com.zorv.app";

} // namespace zorv::identity
