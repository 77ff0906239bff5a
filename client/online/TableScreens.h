// What the table service shows on screen. The screens layer implements it and installs it on RoomManager;
// every method does nothing by default, so the service runs headless in tests. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace rv {

class SlotData;

class TableScreens {
public:
    virtual ~TableScreens() = default;
    // The waiting table: shown (created when absent), its seats redrawn, a seat's ready mark, closed.
    virtual void ShowWaitingTable() {}
    virtual void RefreshWaitingTable() {}
    virtual void SetReadyStatus(const SlotData& seat, bool ready) { (void)seat, (void)ready; }
    virtual void CloseWaitingTable() {}
    // The main menu, shown; and the menu and the quick-join search popup, closed.
    virtual void ShowMainMenu() {}
    virtual void CloseMainMenu() {}
    virtual void CloseSearchingPopup() {}
    // A yes/no question; `answer` runs once with the choice. Headless runs answer yes.
    virtual void Confirm(const std::string& text, std::function<void(bool)> answer) {
        (void)text;
        answer(true);
    }
};

}  // namespace rv
