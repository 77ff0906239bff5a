/*
 * Fallback answers for the core's hooks: one shared default object, and a profile record made on
 * first use.
 */
#include "core/CoreHooks.h"

namespace rv {

CoreHooks& CoreHooks::Get() {
    if (instance) return *instance;
    static CoreHooks fallback;
    return fallback;
}

std::shared_ptr<ProfileInfo> CoreHooks::MyProfile() {
    if (!myProfile_) myProfile_ = std::make_shared<ProfileInfo>();
    return myProfile_;
}

std::vector<GoldCard> CoreHooks::GoldCardCollection() {
    auto profile = MyProfile();
    std::vector<GoldCard> list;
    // MyProfile is virtual, so an override may return null, which gives an empty list.
    if (!profile) return list;
    if (!profile->GoldCards) profile->GoldCards.emplace();
    for (auto& [name, count] : *profile->GoldCards)
        list.push_back({name, count});
    return list;
}

}  // namespace rv
