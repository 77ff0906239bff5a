#include "screens/friends/ReportAbuseUI.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

void ReportAbuseUI::Awake() {
    SelectionGroup = Child("SelectionGroup");
}

int ReportAbuseUI::ChosenReason() const {
    if (!SelectionGroup) return -1;
    for (size_t i = 0; i < SelectionGroup->childCount(); ++i) {
        auto* t = SelectionGroup->child(i)->GetComponent<Toggle>();
        if (t && t->isOn()) return int(i);
    }
    return -1;
}

// A group of toggles with at most one on: turning one on turns the others off. Each toggle reports under
// its own object's name.
void ReportAbuseUI::OnToggleChanged(const std::string& toggleName, bool isOn) {
    if (!isOn || !SelectionGroup) return;
    for (size_t i = 0; i < SelectionGroup->childCount(); ++i) {
        GameObject* c = SelectionGroup->child(i);
        auto* t = c->GetComponent<Toggle>();
        if (t && c->name() != toggleName) t->SetIsOnWithoutNotify(false);
    }
}

void ReportAbuseUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Submit") {
        int reason = ChosenReason();
        if (reason < 0 || sending_.Running()) return;
        sending_ = StartCoroutine(Submit(reason), "ReportUser");
    } else if (name == "Cancel") {
        Close();
    }
}

Task ReportAbuseUI::Submit(int reason) {
    HttpForm form;
    form.AddField("reported_user_id", oponentId);
    form.AddField("reported_by_user_id", Global::MyProfile->userId);
    form.AddField("reason", reason);
    HttpResponse r = co_await Api::Post(ApiList::ReportUser, form);
    // A report that did not get through leaves the screen open for another try.
    if (!r.Succeeded()) co_return;
    // The server's words when it refuses one report too many.
    if (auto reply = Api::TryParseObject(r.body)) {
        const Api::Json* env = Api::Find(*reply, "Response");
        if (env && env->is_object()) {
            if (auto why = Api::TooOftenMessage(*env)) {
                Api::ShowMessage(*why);
                co_return;
            }
        }
    }
    ObjectRef self(gameObject());
    Api::ShowMessage(ui::T("TID_ThanksForRuvak"), [self] {
        if (GameObject* o = self.get()) GameObject::Destroy(o);
    });
}

}  // namespace rv
