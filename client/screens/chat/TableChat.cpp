/*
 * Joins the scene's ChatPhoton to the chat panel. Create puts ChatPhoton and TableChat on one
 * object and installs the sound and screen hooks. ChatPhoton reaches the screens through the
 * overridden methods, which forward to ChatUI::instance and do nothing, or return empty text, when
 * there is no panel.
 */
#include "screens/chat/TableChat.h"

#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/art/CardArt.h"
#include "screens/chat/ChatElement.h"
#include "screens/chat/ChatUI.h"
#include "screens/common/ButtonCooldown.h"

namespace rv {

void RegisterChatScreens() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterScreen<ChatUI>("ChatUI");
    Templates::RegisterComponent("ChatElement", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<ChatElement>();
    });
}

ChatPhoton* TableChat::Create(GameObject* panelParent, Image* chatButton) {
    // The templates must know the panel and row components before ChatUI::Create instantiates the
    // panel below.
    RegisterChatScreens();
    art::RegisterArt();  // the emoji
    GameObject* o = GameObject::Create("ChatPhoton");
    auto* chat = o->AddComponent<ChatPhoton>();
    auto* screens = o->AddComponent<TableChat>();
    // The button belongs to the game screen, not to this object, so it is held as an ObjectRef and
    // tested at each cool-down.
    screens->chatButton_ = ObjectRef(chatButton ? chatButton->gameObject() : nullptr);
    chat->sound.Install(&ScreensHooks::Get());
    chat->screens.Install(screens);
    ChatUI::Create(panelParent);
    return chat;
}

std::string TableChat::PanelText() {
    ChatUI* panel = ChatUI::instance;
    return panel && panel->InputField ? panel->InputField->text() : std::string();
}

void TableChat::ClearPanelText() {
    if (ChatUI* panel = ChatUI::instance; panel && panel->InputField) panel->InputField->SetText("");
}

void TableChat::ClosePanel() {
    // IsShown also guards the use of `instance`.
    if (ChatUI::IsShown()) ChatUI::instance->OnBackButtonPressed();
}

void TableChat::ChatButtonCooldown(double seconds) {
    if (GameObject* b = chatButton_.get()) ButtonCooldown::Launch(b->GetComponent<Image>(), seconds);
}

void TableChat::AddHistoryRow(const std::string& senderName, const std::string& message) {
    if (ChatUI::instance) ChatUI::instance->AddHistoryRow(senderName, message);
}

}  // namespace rv
