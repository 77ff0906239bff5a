/*
 * Carries table chat between the seat panels, the chat panel and a channel named after the
 * realtime room. Init picks the user and channel and StartClient builds a client whose callbacks
 * subscribe, receive messages and schedule reconnects. The user's own messages are shown at once
 * and then published, while those of others arrive in OnChannelMessage and are placed by user id.
 * Both ways end in ShowOn, which fills the bubble and the history. SetSeatPanels has to run before
 * messages can be shown, since one without a matching panel is dropped.
 */
#include "online/ChatPhoton.h"

#include <nlohmann/json.hpp>

#include "core/Hooks.h"
#include "core/PlayerProfile.h"
#include "online/ChatText.h"
#include "online/RoomManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

ChatPhoton::~ChatPhoton() = default;

void ChatPhoton::Awake() {
    if (Application::instance) {
        // A stored id replaces the default one; an empty preference leaves it alone. This has to
        // happen before Init, because connecting uses the id.
        std::string id = Application::instance->prefs().GetString(AppIdPreference);
        if (!id.empty()) chatAppId = id;
    }
}

void ChatPhoton::OnDestroy() {
    if (_client) _client->Disconnect();
}

void ChatPhoton::SetSeatPanels(const std::vector<PlayerProfile*>& byPosition) {
    panels_.clear();
    // An empty seat still gets an entry, so that an index in panels_ stays equal to the table
    // position.
    for (PlayerProfile* p : byPosition)
        panels_.emplace_back(p ? p->gameObject() : nullptr);
}

// Finds the seat by the user id in its profile. An empty id matches nobody, so that seats whose
// profile has no id yet are not taken for a match.
PlayerProfile* ChatPhoton::PanelOfUser(const std::string& userId) const {
    if (userId.empty()) return nullptr;
    for (const ObjectRef& ref : panels_)
        if (GameObject* o = ref.get())
            if (auto* p = o->GetComponent<PlayerProfile>();
                p && p->profileInfo && p->profileInfo->userId == userId)
                return p;
    return nullptr;
}

PlayerProfile* ChatPhoton::PanelNamed(const std::string& userName) const {
    int position = PositionOf(userName);
    GameObject* o = position >= 0 ? panels_[size_t(position)].get() : nullptr;
    return o ? o->GetComponent<PlayerProfile>() : nullptr;
}

int ChatPhoton::PositionOf(const std::string& userName) const {
    if (userName.empty()) return -1;
    for (size_t k = 0; k < panels_.size(); ++k)
        if (GameObject* o = panels_[k].get())
            if (auto* p = o->GetComponent<PlayerProfile>();
                p && p->profileInfo && p->profileInfo->userName == userName)
                return int(k);
    return -1;
}

std::string ChatPhoton::OwnName() const {
    return Global::MyProfile ? Global::MyProfile->userName : std::string();
}

bool ChatPhoton::InChannel() const {
    // Being connected is not enough: the subscription follows the connection, so the current
    // channel must also be among the subscribed ones.
    if (!_client || !_client->IsConnected()) return false;
    for (const std::string& ch : _client->SubscribedChannels())
        if (ch == _channelName) return true;
    return false;
}

// ---- the connection -----------------------------------------------------------------------------------

void ChatPhoton::Init() {
    std::string user = Global::MyProfile ? Global::MyProfile->userId : std::string();
    const std::string& channel = RoomManager::RealtimeRoomName;
    if (user.empty() || channel.empty()) {
        Log::Info("[ChatPhoton] no table to chat at");
        return;
    }
    // Calling again for the same user and table keeps a client that is connected or still
    // connecting; a disconnected one, or a change of either, leads to a new client.
    if (_client && _client->State() != net::ChatState::Disconnected && channel == _channelName &&
        user == _userName)
        return;
    // Despite its name this holds the user id, not the display name. OnChannelMessage compares it
    // with the sender to recognise the user's own messages.
    _userName = user;
    _channelName = channel;
    StartClient();
}

void ChatPhoton::StartClient() {
    // A reconnect still waiting would otherwise fire later and replace the client made here.
    if (reconnect_.Running()) StopCoroutine(reconnect_);
    // A new client replaces the old one, whose connection closes with it.
    _client = std::make_unique<net::ChatClient>(
        net::ChatSettings{.serverAddress = ApiList::ServerAddress, .token = ApiSession::Token()});
    ++clientsMade_;
    net::ChatClient& c = *_client;
    // Subscribing waits for the connection, and the channel is read at that moment, not when the
    // callback is installed.
    c.onConnected = [this] {
        _client->Subscribe(_channelName);
        _client->SetOnlineStatus(OnlineStatus);
    };
    c.onDisconnected = [this](net::DisconnectCause cause) {
        switch (cause) {
            case net::DisconnectCause::DisconnectByClient:
                return;
            // A newer client of the same user took over (another game of this account): answering in
            // kind would have the two replace each other every second.
            case net::DisconnectCause::ReplacedByNewConnection:
            // The session ended (the heartbeat takes the user to the sign-in), or the service refuses this
            // game: another try gets the same answer.
            case net::DisconnectCause::AuthenticationRejected:
            case net::DisconnectCause::VersionMismatch:
                Log::Info(std::string("[ChatPhoton] the chat stays closed: ") + net::ToString(cause));
                return;
            // Any other cause counts as passing and is tried again.
            default:
                ScheduleReconnect(net::ToString(cause));
        }
    };
    c.onUnsubscribed = [this](const std::string& channel) {
        // Leaving some other channel is no reason to reconnect.
        if (channel == _channelName) ScheduleReconnect("left the channel");
    };
    c.onSubscribed = [](const std::string& channel, bool ok) {
        if (!ok) Log::Info("[ChatPhoton] the channel " + channel + " refused this user");
    };
    c.onMessage = [this](const std::string& channel, const std::string& sender, const nlohmann::json& msg) {
        OnChannelMessage(channel, sender, msg);
    };
    // A refusal on the spot takes the same delayed retry as a lost connection.
    if (!c.Connect(chatAppId, AppVersion, _userName)) ScheduleReconnect("could not connect");
}

void ChatPhoton::ScheduleReconnect(const std::string& why) {
    Log::Info("[ChatPhoton] " + why + "; connecting again in 1 s");
    // Several failures during one wait share a single attempt, because a second timer is not
    // started while one is running.
    if (!reconnect_.Running()) reconnect_ = StartCoroutine(Reconnect(), "chat reconnect");
}

Task ChatPhoton::Reconnect() {
    co_await WaitForSeconds(ReconnectSeconds);
    // Builds a whole new client, so the attempt uses the session token, user and channel as they
    // are now and not as they were when the connection dropped.
    StartClient();
}

// ---- what the players send ----------------------------------------------------------------------------

void ChatPhoton::OnButtonPressed() {
    sound->PlayButtonClick();
    _messageIf = chat::CleanText(screens->PanelText());
    // With blank text the panel just closes: nothing is sent, the text stays and no cooldown
    // starts.
    if (!chat::IsBlank(_messageIf)) {
        SetMessage(_messageIf, OwnName());
        screens->ClearPanelText();
        screens->ChatButtonCooldown(CooldownSeconds);
    }
    screens->ClosePanel();
}

void ChatPhoton::OnButtonPressed(const std::string& message) {
    sound->PlayButtonClick();
    // EmojiNumber gives 0 for text that is not an emoji's number; such text goes out as an
    // ordinary message.
    if (chat::EmojiNumber(message))
        AddEmoji(message, OwnName());
    else
        SetMessage(message, OwnName());
    screens->ChatButtonCooldown(CooldownSeconds);
    screens->ClosePanel();
}

void ChatPhoton::SetMessage(const std::string& message, const std::string& senderName) {
    std::string text = chat::CleanText(message);
    if (chat::IsBlank(text)) return;
    // What the others will make of it: a typed "~" and number arrives as that emoji.
    if (int emoji = chat::EmojiOfMessage(text)) return AddEmoji(std::to_string(emoji), senderName);
    // Shown here because the echo from the service is ignored on arrival.
    ShowMessageInTable(text, senderName);
    if (senderName == OwnName()) {
        OnSendButton(text);
        _messageIf.clear();
    }
}

void ChatPhoton::OnSendButton(const std::string& ms) {
    if (chat::IsBlank(ms) || !_client) return;
    _client->PublishMessage(_channelName,
                            {{"id", chat::NewMessageId()}, {"Msg", chat::MakeMsg(OwnName(), ms)}});
}

void ChatPhoton::AddEmoji(const std::string& name, const std::string& senderName) {
    if (!chat::EmojiNumber(name)) return;
    ShowMessageInTable(name, senderName);
    // The bubble takes the bare number, but the channel gets the emoji's message form, which the
    // receiver turns back into a number with EmojiOfMessage.
    if (senderName == OwnName()) OnSendButton(chat::EmojiMessage(chat::EmojiNumber(name)));
}

// Only the local user's own messages are shown by name: those of the others are placed by the sender the
// chat service names (OnChannelMessage).
void ChatPhoton::ShowMessageInTable(const std::string& message, const std::string& senderName) {
    if (senderName != OwnName()) return;
    PlayerProfile* panel = PanelOfUser(Global::MyProfile ? Global::MyProfile->userId : std::string());
    // The user id is the surer key; the name is tried when no seat carries that id.
    ShowOn(panel ? panel : PanelNamed(senderName), message);
}

// The common end for sent and received messages. A null panel shows nothing and adds no history
// row. Emojis must come in as a bare number in text form, since that is what EmojiNumber is asked
// about.
void ChatPhoton::ShowOn(PlayerProfile* panel, const std::string& message) {
    if (!panel) return;
    std::string name = panel->profileInfo ? panel->profileInfo->userName : std::string();
    if (int emoji = chat::EmojiNumber(message)) {
        panel->SetEmojiAndShow(emoji);
        screens->AddHistoryRow(name, chat::EmojiMessage(emoji));
        return;
    }
    const char* tid = chat::QuickMessageTid(message);
    // A ready-made message is replaced by the game's own text for its id; other text is shown as
    // it came. The bubble and the history get the same words.
    std::string shown = tid ? Global::Text(tid) : message;
    panel->ShowMessage(shown);
    screens->AddHistoryRow(name, shown);
}

// ---- what arrives -------------------------------------------------------------------------------------

void ChatPhoton::OnChannelMessage(const std::string& channel, const std::string& sender,
                                  const nlohmann::json& msg) {
    // Anything from another channel, or not shaped like a message of this game, is ignored without
    // a log line.
    if (channel != _channelName || !msg.is_object() || !msg.contains("id")) return;
    auto m = msg.find("Msg");
    if (m == msg.end() || !m->is_string()) return;
    // The service echoes the user's own messages, which showed when they were sent.
    if (sender == _userName) return;
    PlayerProfile* panel = PanelOfUser(sender);
    if (!panel) {
        Log::Info("[ChatPhoton] a message from user " + sender +
                  ", who has no seat at this table, is dropped");
        return;
    }
    auto text = chat::TextOfMsg(m->get<std::string>());
    if (!text) return;
    // Tested on the raw text, before cleaning, and passed on as a plain number because ShowOn
    // recognises emojis in that form.
    if (int emoji = chat::EmojiOfMessage(*text)) return ShowOn(panel, std::to_string(emoji));
    std::string clean = chat::CleanText(*text);
    // Text that cleaning leaves blank gets no bubble.
    if (!chat::IsBlank(clean)) ShowOn(panel, clean);
}

// ---- the history --------------------------------------------------------------------------------------

void ChatPhoton::CallSaveChatHistoryEvent(const std::string& message, const std::string& type) {
    // The record is filed under the room's id, so without a selected room, or with an empty
    // message, nothing is saved.
    if (message.empty() || RoomManager::SelectedRoom->RoomID.empty()) return;
    StartCoroutine(SaveChatHistory(RoomManager::SelectedRoom->RoomID, message, type), "chat history");
}

// The strings are taken by value because the coroutine runs on after the caller has returned, when
// references to its arguments could be dangling.
Task ChatPhoton::SaveChatHistory(std::string roomId, std::string message, std::string type) {
    HttpForm form;
    form.AddField("RoomId", roomId);
    form.AddField("UserId", Global::MyProfile->userId);
    form.AddField("Message", message);
    form.AddField("Type", type);
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(Api::Post(ApiList::SaveChatHistory, form), "SaveChatHistory ", &reply);
}

}  // namespace rv
