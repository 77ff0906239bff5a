// The report screen (screen resource "ReportUser"): one toggle per reason, at most one on, and "Submit",
// which sends the chosen reason's position. Main thread only.
#pragma once

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class ReportAbuseUI : public Screen<ReportAbuseUI> {
public:
    static constexpr const char* Resource = "ReportUser";
    ReportAbuseUI() { registersForBack = true; }

    // The reported user's id.
    int oponentId = 0;
    // The reasons' toggles are its children, in the order of their positions.
    GameObject* SelectionGroup = nullptr;

    // The live report screen (an existing one unchanged).
    static ReportAbuseUI* ShowUI() { return Screen<ReportAbuseUI>::ShowUI(); }

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnToggleChanged(const std::string& toggleName, bool isOn) override;
    void OnBackButtonPressed() override { Close(); }
    // The position of the chosen reason, or -1 when none is on.
    int ChosenReason() const;

private:
    Task Submit(int reason);
    TaskHandle sending_;
};

}  // namespace rv
