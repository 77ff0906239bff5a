// The client side of the tables service: the current table (SelectedRoom) and its seats, quick join, the
// table status and its 4 s poll with the start condition, the host's request for the realtime room's
// name, the start of the online game scene, and leaving. Server calls are tasks of the live RoomManager.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/RoomData.h"
#include "online/TableScreens.h"
#include "platform/GameObject.h"
#include "platform/Task.h"
#include "services/Api.h"
#include "services/ApiReply.h"

namespace rv {

class Global;

class RoomManager : public Component {
public:
    static inline RoomManager* Instance = nullptr;
    // The current table; a fresh empty record from start-up on and after every leave.
    static inline RoomPtr SelectedRoom = std::make_shared<RoomData>();
    // The seat the local user took or was given (the table screens and the rematch set it).
    static inline int Slot = 0;
    // The realtime room and region that the online game scene joins; set when the game starts.
    static inline std::string RealtimeRoomName;
    static inline std::string RealtimeRegion = "eu";
    // The client's realtime region, sent when the host asks for the room's name ("eu" when it has none).
    static inline std::string RealtimeRegionCode;
    // The poll's period and the pauses of the start.
    static constexpr double PollSeconds = 4;

    RoomManager() : instanceSlot_(this, Instance) {}

    // What the service shows; installed by the screens layer (the default shows nothing).
    void SetScreens(std::unique_ptr<TableScreens> screens);
    TableScreens& screens() { return *screens_; }

    // ---- joining ---------------------------------------------------------------------------------------

    // Quick join of `room` (always SelectedRoom): the server seats the user at a table with a free seat;
    // a table with a game running is taken only after the user agrees, otherwise another one is asked for.
    void CallQuickJoinEvent(RoomPtr room);
    // Loads the current table's seats, then shows the waiting table and starts the status poll.
    void LoadWaitingTable();
    // Shows the waiting table, closes the searching popup and the main menu, starts the status poll.
    void GotoWaitingTable();
    // Shows the main menu and closes the searching popup.
    void GotoMainMenu();

    // ---- the status poll -------------------------------------------------------------------------------

    // Starts the poll (a running one is stopped first).
    void CallGetRoomStatusEvent();
    void StopGetRoomStatus();
    bool PollRunning() const { return poll_.Running(); }
    // The host's request for the realtime room's name; the game scene loads with the answer.
    void CallSetPhotonIdEvent();

    // ---- seats -----------------------------------------------------------------------------------------

    static SlotData& GetRoomSlot(int no);
    // "SlotId" of a seat entry.
    static int GetSlotNo(const Api::Json& entry);
    // Copies a seat entry into `seat`. `overwrite` 0: a new profile; 1 or -1: the seat's profile filled in
    // place. 0 and 1 also show and redraw the waiting table.
    void SetSlotData(SlotData& seat, const Api::Json& entry, int overwrite);
    // Empties a seat: a new empty profile, offline, nobody (-1), status 1.
    static void ResetSlotData(SlotData& seat);
    // The looked-up display text of a seat type.
    static std::string SeatTypeText(const std::string& type);

    // ---- leaving ---------------------------------------------------------------------------------------

    // Leaves the current table: with a table id, the leave request (LeaveRoom); without one, only a fresh
    // SelectedRoom and every task stopped (neither action runs). `quitter` is not used.
    void CallLeaveRoomEvent(std::function<void()> onComplete = {}, bool quitter = false,
                            std::function<void()> onFail = {});
    // The leave request for `roomId` (SelectedRoom's when empty); awaitable by the results screen and the
    // rematch through the returned handle.
    TaskHandle LeaveRoom(std::string roomId, std::function<void()> onComplete = {},
                         std::function<void()> onFail = {});
    // Local reset without a request (after a long pause).
    static void LeaveRoom1();

    // Answers the services' questions about the current table (its id, its seats' profiles, the local
    // reset after a long pause) on `global`.
    static void InstallOn(Global& global);

private:
    Task QuickJoin(RoomPtr room);
    Task QuickJoinAnswer(RoomPtr room, ApiOperation call);
    // The question whether to take a seat of a running game; the answer lands in the result.
    std::shared_ptr<std::optional<bool>> AskToReplace();
    // Asks for another table than the refused one.
    static ApiOperation IdleTableRequest(const std::string& refused);
    // One table-status request with the standard outcome messages (their "Ok" goes to the main menu).
    Task FetchTableStatus(const char* what, std::optional<Api::Json>* reply);
    Task LoadDataToRoom(std::function<void()> onComplete);
    Task StatusPoll();
    // One pass; true when the poll goes on (`pause`: wait the poll period first).
    Task PollPass(bool& goOn, bool& pause);
    Task SetPhotonId();
    Task LeaveRoomTask(std::string roomId, std::function<void()> onComplete, std::function<void()> onFail);
    // Applies a list of seat entries as the status answers give them.
    void ApplySeatList(const Api::Json& list, bool refreshOnline);
    void ShowError(const Api::Json& envelope);
    void LoadGame();
    void ResetTable();

    std::unique_ptr<TableScreens> screens_ = std::make_unique<TableScreens>();
    TaskHandle poll_;
    ClassInstance<RoomManager> instanceSlot_;
};

}  // namespace rv
