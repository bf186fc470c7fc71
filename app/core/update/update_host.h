// The maker's download host: it serves the signed update manifest, the download page and the agent's
// installer and package repositories. One name for every link into it.
#pragma once

inline constexpr char updateHost[] = "get.nuvrel.app";
