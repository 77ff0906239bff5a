// The table chat of the online game scene: one chat client per table on the server's chat service, in the
// channel named after the table's realtime room; what the players type, the quick messages, the emoji and
// the game's own "ReceiveCard" go out as channel messages and show as bubbles on the sender's seat panel on
// every client, and as rows of the chat panel's history. A message shows on the seat of the user the chat
// service names as its sender (from that user's session), whatever name its text begins with; a sender
// without a seat panel here is no player of this table, and its messages are dropped. A lost connection or
// channel comes back after a second. Main thread only.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/Hook.h"
#include "platform/GameObject.h"
#include "platform/Task.h"
#include "platform/net/ChatClient.h"

namespace rv {

class PlayerProfile;
class SoundHooks;

// What the chat shows besides the bubbles: the chat panel, the game screen's chat button and the history
// list. The screens layer implements it and installs it on ChatPhoton; the defaults show nothing (headless
// clients).
class ChatScreens {
public:
    virtual ~ChatScreens() = default;
    // The panel's free text as typed, and emptied.
    virtual std::string PanelText() { return {}; }
    virtual void ClearPanelText() {}
    virtual void ClosePanel() {}
    // The chat button takes no presses for `seconds`; its fill shows the time left.
    virtual void ChatButtonCooldown(double seconds) { (void)seconds; }
    // A message shown on a seat, for the history list: the sender's user name and the text as shown, or
    // an emoji as it travels ("~" and its number).
    virtual void AddHistoryRow(const std::string& senderName, const std::string& message) {
        (void)senderName, (void)message;
    }
};

class ChatPhoton : public Component {
public:
    static inline ChatPhoton* instance = nullptr;

    static constexpr const char* AppVersion = "1.0";
    // The chat service's application id: the stored preference when it holds one, else this.
    static constexpr const char* AppIdPreference = "ChatAppId";
    static constexpr const char* DefaultAppId = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";
    static constexpr double ReconnectSeconds = 1;
    static constexpr double CooldownSeconds = 3;
    static constexpr int OnlineStatus = 2;

    std::string chatAppId = DefaultAppId;
    // Installed by the scene: the button click, and the panel, button and history list.
    Hook<SoundHooks> sound;
    Hook<ChatScreens> screens;

    ChatPhoton() : instanceSlot_(this, instance) {}
    ~ChatPhoton() override;
    void Awake() override;
    void OnDestroy() override;

    // The table's seat panels by table position: 0 the local user, k the seat (own seat + k) mod 4. The
    // bubbles go there, and only the users they show may chat here.
    void SetSeatPanels(const std::vector<PlayerProfile*>& byPosition);
    // The table position of the seat whose player has `userName`; -1 when no seat has it.
    int PositionOf(const std::string& userName) const;

    // Starts the chat of the current table (the signed-in user in the channel of RoomManager's realtime
    // room). Every player object of the room asks for it once the room holds four: for one table it starts
    // once, and again only for another table.
    void Init();

    // The panel's send button: the typed text goes out; the panel closes in any case.
    void OnButtonPressed();
    // A quick-message button (its key) or an emoji button ("1" to "8"); the panel closes.
    void OnButtonPressed(const std::string& message);
    // Shows `message` on the sender's seat and, from the local user, sends it. The gold-card award sends
    // "ReceiveCard" this way.
    void SetMessage(const std::string& message, const std::string& senderName);
    // Publishes `ms` as the local user's message.
    void OnSendButton(const std::string& ms);
    // Shows emoji `name` ("1" to "8") on the sender's seat and, from the local user, sends it.
    void AddEmoji(const std::string& name, const std::string& senderName);
    // Shows a message on the seat of the player named `senderName`: a number 1 to 8 as that emoji, anything
    // else as a text bubble (a quick-message key translated).
    void ShowMessageInTable(const std::string& message, const std::string& senderName);

    // A history row of the local user's own message goes to the server's history of the table ("C" a text,
    // "E" an emoji); its failure shows the standard popups.
    void CallSaveChatHistoryEvent(const std::string& message, const std::string& type);

    net::ChatClient* client() const { return _client.get(); }
    // Connected and in the table's channel.
    bool InChannel() const;
    const std::string& channelName() const { return _channelName; }
    // How many clients this object has made: its start and each reconnect.
    int clientsMade() const { return clientsMade_; }

private:
    void StartClient();
    void ScheduleReconnect(const std::string& why);
    Task Reconnect();
    void OnChannelMessage(const std::string& channel, const std::string& sender, const nlohmann::json& msg);
    PlayerProfile* PanelOfUser(const std::string& userId) const;
    PlayerProfile* PanelNamed(const std::string& userName) const;
    // Shows `message` (an emoji number or a text) on `panel` and adds its history row.
    void ShowOn(PlayerProfile* panel, const std::string& message);
    std::string OwnName() const;
    Task SaveChatHistory(std::string roomId, std::string message, std::string type);

    std::unique_ptr<net::ChatClient> _client;
    std::string _userName;     // the chat user id: the signed-in user's id
    std::string _channelName;  // the table's realtime room
    std::string _messageIf;    // the last text taken from the panel, until it is sent
    std::vector<ObjectRef> panels_;
    TaskHandle reconnect_;
    int clientsMade_ = 0;
    ClassInstance<ChatPhoton> instanceSlot_;
};

}  // namespace rv
