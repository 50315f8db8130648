// The commands of kelvane-publish, and what they share. Each runs once its arguments hold only
// the options and the operand its row of the command table (tools/command_table.cpp) names.
#pragma once

#include <string>
#include <vector>

#include "common/utc_seconds.h"
#include "manifest/manifest_signature.h"
#include "tools/publish_arguments.h"

namespace kelvane::publish {

UtcSeconds Now();
std::string HexOf(const PublicKey& key);
// The key's first 16 hexadecimal digits, enough to tell the publisher's keys apart in a message.
std::string ShortHex(const PublicKey& key);
void Warn(const std::string& text);

// The keys of --public-key, in the form of the plug-in's trusted-key setting; none without it.
std::vector<PublicKey> PublicKeysOf(const Arguments& arguments);

int Keygen(const Arguments& arguments);
int Pubkey(const Arguments& arguments);
int CheckKey(const Arguments& arguments);
int Delegate(const Arguments& arguments);
int Make(const Arguments& arguments);
int Inspect(const Arguments& arguments);
int Resign(const Arguments& arguments);

}  // namespace kelvane::publish
