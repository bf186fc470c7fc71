// The maker's update and download host: it serves the signed update manifest, the download page and the
// agent's installer and package repositories. The updater and the agent help page both use this one name.
#pragma once

namespace nuvrel {

inline constexpr char updateHost[] = "get.nuvrel.app";

} // namespace nuvrel
