// The device-link protocol's fixed labels. Every peer of a link (phones, browsers, other desktops) must use
// these very bytes; the test stand-ins read them from this file, one `name[] = "value";` per line.
#pragma once

namespace linklabel {

// HKDF salt of the link secrets, and the first word of the payload key's info and of its associated data.
inline constexpr char salt[] = "nuvrel-link-2026";
// HKDF info of the mailbox id, the auth token and the offer key.
inline constexpr char mailboxInfo[] = "box";
inline constexpr char authInfo[] = "auth";
inline constexpr char offerKeyInfo[] = "offer";
// Associated data of a sealed device offer.
inline constexpr char offer[] = "nuvrel-device-offer-v1";

} // namespace linklabel
