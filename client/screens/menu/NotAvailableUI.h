// A screen that stands in for a part of the game that is not built yet (screen resource "NotAvailable"):
// it names the part, says that it is not available yet, and "Back" (or the back key) returns to where the
// user came from. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class NotAvailableUI : public Screen<NotAvailableUI> {
public:
    static constexpr const char* Resource = "NotAvailable";
    NotAvailableUI() { registersForBack = true; }

    // `titleTid`: the text id of the part's name; `back`: where "Back" goes (after this screen closes).
    static NotAvailableUI* ShowUI(const std::string& titleTid, std::function<void()> back);
    const std::string& titleTid() const { return titleTid_; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { GoBack(); }

private:
    void GoBack();
    std::string titleTid_;
    std::function<void()> back_;
};

}  // namespace rv
