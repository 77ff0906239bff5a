// The social-network sign-in: reads the user's social id, first name, e-mail and picture through the
// social login SDK, asks the server whether that social id has an account, and signs in or opens the
// user-name choice for a new account. One long-lived instance (created in the start scene), so that the
// own-profile fetch can reuse this run's social picture. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/GameObject.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

class Image;

struct FbData {
    std::string fbId = "0";
    std::string name;
    int pictureIndex = 0;
    SpritePtr picture;
    std::string emailId;
};

class FBLogIn : public Component {
public:
    static inline FBLogIn* instance = nullptr;

    // What runs once the social sign-in has finished.
    std::function<void()> callBackFun;
    std::shared_ptr<FbData> fbData;
    // True: copy the data into MyProfile and check them with the server; false: only show the picture.
    bool setOrReturn = false;
    // Shows the social-network picture (none: nothing shows it).
    Image* image = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void CallFBLogin();
    // Marks the user signed in, closes the sign-in screen and shows the main menu.
    static void LoadMenu();
    // Signs out of the social network and shows the sign-in screen.
    static void LogOutOfFb();
    // The picture of this run's sign-in, if it holds one (the own-profile fetch reuses it).
    static SpritePtr SignedInPicture();

private:
    Task FetchData();
    Task CheckAccount();
};

}  // namespace rv
