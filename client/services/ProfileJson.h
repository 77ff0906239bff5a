// Reading a user's profile ("UserData" of a profile reply) into a ProfileInfo. Main thread only.
//
// Each key is read only when present and not null. A key that is missing, or whose value does not read,
// leaves its field as it was and writes a log line such as "[FetchOpponent] Bio not found" or
// "[FetchOpponent] PictureIndex cannt parse.". "FbId" is the exception: when missing it becomes "0".
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/ProfileInfo.h"

namespace rv {

// `tag` names the operation in the log lines ("[FetchProfile]", "[FetchOpponent]"). With `own`, the keys
// that only the signed-in user's profile carries are read too: "collectibles" (the gold-card collection,
// an empty one when it is not an object) and "Statas" (statistics on when it is 1).
void ApplyProfileData(ProfileInfo& profile, const nlohmann::json& userData, bool own, const std::string& tag);

}  // namespace rv
