/*
 * Plays the click for any button, then quits with exit code 0 on "Yes" or closes on "No".
 */
#include "screens/common/QuitGamePopUpUI.h"

#include "platform/Application.h"
#include "screens/audio/SoundController.h"

namespace rv {

void QuitGamePopUpUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "Yes") {
        if (Application::instance) Application::instance->Quit(0);
    } else if (buttonName == "No") {
        Close();
    }
}

}  // namespace rv
