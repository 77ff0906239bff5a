/*
 * Runs the busy popup, its ring of dots and the outcome popup, and registers all three for the
 * templates. Showing the outcome popup closes the busy one first. Buttons arrive by name in
 * OnButtonPressed, which plays the click and then runs the stored callback. Callbacks may close or
 * refill their own popup, so they are copied before they run.
 */
#include "services/ApiUI.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "services/ApiErrorUI.h"
#include "services/Global.h"

namespace rv {

namespace {
void Click() {
    Global::Up(&Global::sound).PlayButtonClick();
}
}  // namespace

// ---- ApiUI -------------------------------------------------------------------------------------------

void ApiUI::Awake() {
    messageText = Widget<Label>("MessageText");
    LoadIndicator = Child("LoadIndicator");
    exitButton = Child("ExitButton");
}

// Leaves any stored exit action in place but, with enableAnimation, hides its button. To offer an
// exit on an animated message, call SetExitAction after this.
void ApiUI::SetResponseMessage(const std::string& text, bool enableAnimation) {
    if (messageText) messageText->SetText(text);
    if (enableAnimation) {
        if (exitButton) exitButton->SetActive(false);
        if (LoadIndicator) LoadIndicator->SetActive(true);
    }
}

void ApiUI::SetExitAction(std::function<void()> action) {
    onExitAction = std::move(action);
    if (exitButton) exitButton->SetActive(true);
}

void ApiUI::OnExitPressed() {
    if (onExitAction) {
        // Running the member directly would destroy the function object during its own call if the
        // popup went away.
        auto action = onExitAction;  // the action may close this popup
        action();
    }
}

void ApiUI::OnButtonPressed(const std::string& buttonName) {
    Click();
    if (buttonName == "Exit") OnExitPressed();
}

void ApiUI::OnBackButtonPressed() {
    if (instance) Close();
}

void SpinIndicator::Update() {
    int n = int(gameObject()->childCount());
    if (n == 0) return;
    // With 8 dots at 10 steps per second, time 1.25 s gives step 12, and 12 % 8 lights dot 4.
    int lit = int(Time::time() * stepsPerSecond) % n;
    // Frames are drawn only when something changes or moves.
    if (Application::instance && !Application::instance->clock().IsVirtual())
        Application::instance->RequestFrames();
    // Colours change only on a new step. Since lit_ starts at -1, the first update with children
    // always paints.
    if (lit == lit_) return;
    lit_ = lit;
    for (int i = 0; i < n; ++i) {
        auto* img = gameObject()->child(size_t(i))->GetComponent<Image>();
        if (!img) continue;
        // Adding n keeps the distance from going negative across the wrap: with n 8, lit 1 and dot
        // 7 it is 2, so that dot gets alpha 0.8 - 0.3 = 0.5. From distance 5 on, the 0.15 floor
        // applies.
        int behind = (lit - i + n) % n;  // 0 = the lit dot, then the trail
        Color c = img->color;
        c.a = behind == 0 ? 1.f : std::max(0.15f, 0.8f - 0.15f * float(behind));
        img->SetColor(c);
    }
}

// ---- ApiErrorUI --------------------------------------------------------------------------------------

ApiErrorUI* ApiErrorUI::ShowUI() {
    ApiUI::Clean();
    return Screen<ApiErrorUI>::ShowUI();
}

void ApiErrorUI::Awake() {
    messageText = Widget<Label>("MessageText");
    if (auto* ok = Widget<Label>("Panel/Buttons/Ok/Label")) ok->SetText(Global::Text("TID_Ok"));
    if (auto* cancel = Widget<Label>("Panel/Buttons/Cancel/Label"))
        cancel->SetText(Global::Text("TID_Cancel"));
}

// Resets the popup to "Ok" alone, so OfferCancel must come after this call. The new serial tells a
// running "Ok" handler that its message has been replaced.
void ApiErrorUI::SetResponseMessage(const std::string& text, std::function<void()> fun, bool destroy) {
    ++messageSerial_;
    if (messageText) messageText->SetText(text);
    DoneButton = std::move(fun);
    destroyOnAction = destroy;
    offersCancel = false;
    if (auto* cancel = gameObject()->Find("Panel/Buttons/Cancel")) cancel->SetActive(false);
}

void ApiErrorUI::OfferCancel() {
    offersCancel = true;
    if (auto* cancel = gameObject()->Find("Panel/Buttons/Cancel")) cancel->SetActive(true);
}

void ApiErrorUI::OnButtonPressed(const std::string& buttonName) {
    Click();
    if (buttonName == "Ok") {
        // Both values are taken before the callback, which may call SetResponseMessage and
        // overwrite them. If the serial was 3 and the callback shows another message, it becomes 4
        // and the popup stays open.
        int serial = messageSerial_;
        bool close = destroyOnAction;
        if (DoneButton) {
            auto fun = DoneButton;  // the callback may replace it
            fun();
        }
        // A callback that showed a new message on this popup keeps it open for that message.
        if (close && serial == messageSerial_) Close();
    } else if (buttonName == "Cancel" && offersCancel) {
        Close();
    }
}

// Goes through the button handler, so the back key gets the same click, callback and closing rules
// as the button it stands for.
void ApiErrorUI::OnBackButtonPressed() {
    OnButtonPressed(offersCancel ? "Cancel" : "Ok");
}

// ---- registration ------------------------------------------------------------------------------------

void RegisterApiScreens() {
    RegisterScreen<ApiUI>("ApiUI");
    RegisterScreen<ApiErrorUI>("ApiErrorUI");
    Templates::RegisterComponent("SpinIndicator", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* s = o->AddComponent<SpinIndicator>();
        // The component's own default serves as the fallback when the template gives no "speed".
        s->stepsPerSecond = f.GetFloat("speed", s->stepsPerSecond);
        return s;
    });
}

}  // namespace rv
