// The commands of kelvane-publish that make, sign and read pages, and what they share.
#pragma once

#include <string>
#include <vector>

#include "common/utc_seconds.h"
#include "manifest/manifest_signature.h"
#include "tools/publish_arguments.h"

namespace kelvane::publish {

inline constexpr UtcSeconds kDay = 86400;

UtcSeconds Now();
std::string HexOf(const PublicKey& key);
void Warn(const std::string& text);

// The keys of --public-key, in the form of the plug-in's trusted-key setting; none without it.
std::vector<PublicKey> PublicKeysOf(const Arguments& arguments);

int Make(const Arguments& arguments);
int Resign(const Arguments& arguments);
int Inspect(const Arguments& arguments);
int Delegate(const Arguments& arguments);

}  // namespace kelvane::publish
