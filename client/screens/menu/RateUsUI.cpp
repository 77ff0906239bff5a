/*
 * Closes the prompt on either button; "RateNow" first opens Global::BuildURL, unless that address
 * is empty.
 */
#include "screens/menu/RateUsUI.h"

#include "platform/Browser.h"
#include "screens/audio/SoundController.h"
#include "services/Global.h"

namespace rv {

void RateUsUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "RateNow") {
        if (!Global::BuildURL.empty()) Browser::Open(Global::BuildURL);
        Close();
    } else if (buttonName == "Later") {
        Close();
    }
}

}  // namespace rv
