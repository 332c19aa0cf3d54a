#pragma once
// The longest text of each sign-up field that the control server keeps in its account record. The
// server refuses a longer one (naming the field); the sign-up window's boxes take no more.
namespace tavrin::signup {

inline constexpr int kShopCode = 50;
inline constexpr int kShopName = 50;
inline constexpr int kSuperUser = 50;
inline constexpr int kAddress = 200;
inline constexpr int kPhone = 30;
inline constexpr int kLinker = 50;
inline constexpr int kMail = 100;
inline constexpr int kVersion = 30;

} // namespace tavrin::signup
