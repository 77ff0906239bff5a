// The table chat of the game at a full table, against a real server with its chat relay: this process is
// the game of "anna" in the online game scene; the three other players are chat clients of their own (the
// library the game uses, on their own sessions). What the game sends through its panel reaches the three
// others in the "Msg" format and shows on anna's seat; what they send shows on the seat of the user the
// relay names as the sender, whatever name the text begins with; a sender without a seat at this table is
// dropped; free text is cleaned and cut before it is sent and before it shows; a cut connection comes back;
// the chat starts once per table; the gold-card award announces itself; anna's own rows go to the server's
// history.
#include <algorithm>
#include <cstdlib>
#include <regex>

#include "core/CardDealer.h"
#include "core/PlayerProfile.h"
#include "e2e/support/TablesSupport.h"
#include "online/ChatPhoton.h"
#include "online/RoomManager.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/net/ChatClient.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/chat/ChatElement.h"
#include "screens/chat/ChatUI.h"
#include "server/chat/ChatHub.h"
#include "server/store/Store.h"
#include "services/Global.h"

namespace rv::test {
namespace {

using nlohmann::json;

struct Delivery {
    std::string sender;
    json msg;
};

// Another player of the table: a chat client on that player's own session, in the table's channel.
struct TableMember {
    Player player;
    std::unique_ptr<net::ChatClient> chat;
    std::vector<Delivery> inbox;
};

json ChannelMessage(const std::string& msg) {
    return {{"id", "00112233445566778899aabbccddeeff"}, {"Msg", msg}};
}

class TableChatTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        me = SignedInGame("anna");
        for (const char* n : {"bo", "cleo", "dag"})
            others.push_back(NewPlayer(n));
        room = TableOf(me, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
        RoomManager::SelectedRoom->RoomID = room;
        RoomManager::Instance->LoadWaitingTable();
        ASSERT_TRUE(RunUntil([&] { return driver->Visible("WaitingTable"); }));
        for (int s = 1; s <= 3; ++s) {
            JoinSeat(others[size_t(s - 1)], room, s);
            DeclareReady(others[size_t(s - 1)]);
        }
        DeclareReady(me);
        ASSERT_TRUE(RunUntil([&] { return app->activeScene() == "Scene1"; }));
        ASSERT_TRUE(Await([] { return ChatPhoton::instance && ChatPhoton::instance->InChannel(); }));
        channel = RoomManager::RealtimeRoomName;
        EXPECT_EQ(ChatPhoton::instance->channelName(), channel);
    }
    void TearDown() override {
        // The chat clients belong to this process's application, which the test's end closes.
        members_.clear();
        TablesTest::TearDown();
    }

    // Runs the game until `condition` holds, with virtual time held to real time: for what the network
    // brings on its own (a message of another player, a cut connection).
    bool Await(const std::function<bool()>& condition, double seconds = 10) {
        uint64_t hold = app->net().Begin(0);
        bool ok = app->RunUntil(condition, seconds);
        app->net().End(hold);
        return ok;
    }

    TableMember& Connect(const Player& p) {
        auto m = std::make_unique<TableMember>();
        m->player = p;
        m->chat = std::make_unique<net::ChatClient>(
            net::ChatSettings{.serverAddress = serverAddress(), .token = p.token});
        TableMember* raw = m.get();
        m->chat->onMessage = [raw](const std::string&, const std::string& sender, const json& msg) {
            raw->inbox.push_back({sender, msg});
        };
        EXPECT_TRUE(m->chat->Connect(ChatPhoton::DefaultAppId, "1.0", p.id));
        EXPECT_TRUE(Await([raw] { return raw->chat->IsConnected(); })) << p.name;
        EXPECT_TRUE(m->chat->Subscribe(channel));
        EXPECT_TRUE(Await([raw] { return raw->chat->SubscribedChannels().size() == 1; })) << p.name;
        members_.push_back(std::move(m));
        return *raw;
    }
    std::vector<TableMember*> ConnectAll() {
        std::vector<TableMember*> all;
        for (const Player& p : others)
            all.push_back(&Connect(p));
        return all;
    }

    // The game's seat panel of `p`.
    PlayerProfile* PanelOf(const Player& p) {
        for (int s = 0; s < 4; ++s)
            if (GameObject* seat = driver->Find("OnlineTable/Seat" + std::to_string(s)))
                if (auto* panel = seat->GetComponent<PlayerProfile>();
                    panel && panel->profileInfo && panel->profileInfo->userId == p.id)
                    return panel;
        ADD_FAILURE() << "no seat panel shows " << p.name;
        return nullptr;
    }
    // The game's history rows as they read ("bo: hej"), oldest first.
    std::vector<std::string> History() {
        std::vector<std::string> rows;
        if (!ChatUI::instance) return rows;
        for (ChatElement* row : ChatUI::instance->rows()) {
            std::string text = Label::StripMarkup(row->messageText->text(), Color::White(), nullptr);
            if (row->simpleEmoji->gameObject()->activeSelf()) text += row->saved();
            rows.push_back(text);
        }
        return rows;
    }
    bool HistoryHas(size_t rows) {
        return Await([&] { return History().size() >= rows; });
    }
    std::vector<std::pair<std::string, std::string>> ServerHistory() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : srv->store().ChatHistory(std::stoll(room)))
            out.emplace_back(r.message, r.type);
        return out;
    }
    Button* ChatButton() { return driver->Find("OnlineTable/ChatButton")->GetComponent<Button>(); }

    Player me;
    std::vector<Player> others;
    std::string room, channel;
    std::vector<std::unique_ptr<TableMember>> members_;
};

TEST_P(TableChatTest, ATextAQuickMessageAndAnEmojiFromThePanelReachTheThreeOthersAndShowOnTheOwnSeat) {
    std::vector<TableMember*> three = ConnectAll();
    PlayerProfile* mine = PanelOf(me);
    ASSERT_NE(mine, nullptr);
    auto allGot = [&](size_t n) {
        return Await([&] {
            for (TableMember* m : three)
                if (m->inbox.size() < n) return false;
            return true;
        });
    };

    Click("OnlineTable/ChatButton");
    ASSERT_TRUE(driver->Visible("Chat/Panel/InputField"));
    Type("Chat/Panel/InputField", "Hello: table!");
    Click("Chat/Panel/Send");
    EXPECT_FALSE(driver->Visible("Chat/Panel")) << "sending closes the panel";
    EXPECT_EQ(mine->bubble(), "Hello: table!");
    EXPECT_FALSE(ChatButton()->interactable()) << "the chat button cools down";
    ASSERT_TRUE(allGot(1));

    app->RunFor(ChatPhoton::CooldownSeconds + 0.1);
    EXPECT_TRUE(ChatButton()->interactable()) << "and takes presses again after 3 s";
    Click("OnlineTable/ChatButton");
    Click("Chat/Panel/QuickMessages/NiceHand");
    EXPECT_FALSE(driver->Visible("Chat/Panel"));
    ASSERT_TRUE(allGot(2));
    // The first bubble shows for 4 s; the quick message waits for it.
    EXPECT_EQ(mine->bubble(), "Hello: table!");
    app->RunFor(1.5);
    EXPECT_EQ(mine->bubble(), Global::Text("TID_NiceHand"));

    app->RunFor(ChatPhoton::CooldownSeconds);
    Click("OnlineTable/ChatButton");
    Click("Chat/Panel/Emoji/Emoji3");
    ASSERT_TRUE(allGot(3));
    // It waits for the quick message's bubble, as that one waited for the first.
    EXPECT_EQ(mine->bubble(), Global::Text("TID_NiceHand"));
    app->RunFor(1);
    EXPECT_EQ(mine->bubble(), "3") << "emoji 3 on the own seat";

    const std::regex id("[0-9a-f]{32}");
    for (TableMember* m : three) {
        SCOPED_TRACE(m->player.name);
        ASSERT_EQ(m->inbox.size(), 3u);
        const char* msgs[] = {"anna:Hello: table!", "anna:_Nice Hand", "anna:~3"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(m->inbox[i].sender, me.id) << "the relay names the true sender";
            EXPECT_EQ(m->inbox[i].msg.value("Msg", ""), msgs[i]);
            EXPECT_TRUE(std::regex_match(m->inbox[i].msg.value("id", ""), id)) << m->inbox[i].msg.dump();
        }
    }
    EXPECT_NE(three[0]->inbox[0].msg["id"], three[0]->inbox[1].msg["id"]) << "a new id per message";
    // Shown once each, not again when the relay echoes them back; and saved to the table's history.
    app->RunFor(5);
    EXPECT_EQ(History(), (std::vector<std::string>{"anna: Hello: table!",
                                                   "anna: " + Global::Text("TID_NiceHand"), "anna: ~3"}));
    EXPECT_TRUE(mine->messageList->IsMessageListEmpty());
    ASSERT_TRUE(RunUntil([&] { return ServerHistory().size() == 3; }));
    EXPECT_EQ(ServerHistory(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Hello: table!", "C"}, {Global::Text("TID_NiceHand"), "C"}, {"~3", "E"}}));
}

TEST_P(TableChatTest, TheOthersMessagesShowOnTheSendersSeatsWhateverNameTheyBeginWith) {
    std::vector<TableMember*> three = ConnectAll();
    TableMember &bo = *three[0], &cleo = *three[1], &dag = *three[2];
    struct Case {
        TableMember* from;
        json msg;
        std::optional<std::string> row;  // the history row it makes; none: dropped
    };
    const Case cases[] = {
        {&bo, ChannelMessage("bo:hej: på er"), "bo: hej: på er"},
        {&cleo, ChannelMessage("cleo:_Well Played"), "cleo: " + Global::Text("TID_WellPlayed")},
        {&dag, ChannelMessage("dag:~5"), "dag: ~5"},
        // The relay's sender decides the seat: a text that begins with another player's name is bo's.
        {&bo, ChannelMessage("anna:I am anna"), "bo: I am anna"},
        {&cleo, ChannelMessage("bo:~2"), "cleo: ~2"},
        // Free text loses its control characters and is cut to its limit before it shows.
        {&bo, ChannelMessage("bo:a\x07\n" + std::string(100, 'b')), "bo: a" + std::string(79, 'b')},
        {&bo, json{{"Msg", "bo:no id"}}, std::nullopt},
        {&bo, ChannelMessage("no colon"), std::nullopt},
        {&bo, json{{"id", "x"}, {"Msg", 7}}, std::nullopt},
        {&bo, ChannelMessage("bo:   "), std::nullopt},
        {&dag, ChannelMessage("dag:ReceiveCard"), "dag: " + Global::Text("TID_ReceiveCard")},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.from->chat->PublishMessage(channel, c.msg));
        if (c.row) expected.push_back(*c.row);
    }
    ASSERT_TRUE(HistoryHas(expected.size())) << ::testing::PrintToString(History());
    Await([] { return false; }, 0.2);
    // The relay keeps each sender's order; the senders' messages interleave as they come.
    std::vector<std::string> rows = History();
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    // Each seat's first message is in its bubble; nothing showed on anna's own seat.
    EXPECT_EQ(PanelOf(bo.player)->bubble(), "hej: på er");
    EXPECT_EQ(PanelOf(cleo.player)->bubble(), Global::Text("TID_WellPlayed"));
    EXPECT_EQ(PanelOf(dag.player)->bubble(), "5");
    PlayerProfile* mine = PanelOf(me);
    EXPECT_EQ(mine->bubble(), "");
    EXPECT_TRUE(mine->messageList->IsMessageListEmpty());
    // The others' messages queue on their own seats and show one after the other.
    app->RunFor(4.2);
    EXPECT_EQ(PanelOf(bo.player)->bubble(), "I am anna");
    EXPECT_EQ(PanelOf(cleo.player)->bubble(), "2");
    EXPECT_EQ(PanelOf(dag.player)->bubble(), Global::Text("TID_ReceiveCard"));
    EXPECT_TRUE(ServerHistory().empty()) << "only a game's own rows go to the server";
}

TEST_P(TableChatTest, FreeTextIsCleanedAndCutBeforeItIsSent) {
    TableMember& bo = Connect(others[0]);
    // The panel's field takes no more than the limit; what other code sends is cleaned the same way.
    Click("OnlineTable/ChatButton");
    Type("Chat/Panel/InputField", std::string(100, 'p'));
    Click("Chat/Panel/Send");
    ChatPhoton::instance->SetMessage("  bell\x07 and\r\nbreak " + std::string(100, 'q'), me.name);
    ChatPhoton::instance->SetMessage("\x01\x02 \t", me.name);
    ASSERT_TRUE(Await([&] { return bo.inbox.size() >= 2; }));
    Await([] { return false; }, 0.2);
    ASSERT_EQ(bo.inbox.size(), 2u) << "a text of nothing but controls and blanks is not sent";
    EXPECT_EQ(bo.inbox[0].msg.value("Msg", ""), "anna:" + std::string(80, 'p'));
    std::string cleaned = "bell andbreak " + std::string(100, 'q');
    EXPECT_EQ(bo.inbox[1].msg.value("Msg", ""), "anna:" + cleaned.substr(0, 80));
}

TEST_P(TableChatTest, ASenderWhoHoldsNoSeatAtThisTableIsDropped) {
    TableMember& bo = Connect(others[0]);
    // dag leaves the running game and eric takes the seat: the server seats eric, but this game still
    // shows dag there (the seat exchange of the game would bind eric to it).
    auto left = R("GET", "/ApisList/leaveGame",
                  {{"RoomId", room}, {"UserId", others[2].id}, {"FairPlayStatus", "0"}}, others[2]);
    ASSERT_EQ(left.value("Error", true), false);
    Player eric = NewPlayer("eric");
    JoinSeat(eric, room, 3);
    TableMember& e = Connect(eric);
    ASSERT_TRUE(e.chat->PublishMessage(channel, ChannelMessage("eric:let me in")));
    ASSERT_TRUE(e.chat->PublishMessage(channel, ChannelMessage("dag:I am dag")));
    ASSERT_TRUE(Await([&] { return e.inbox.size() == 2; })) << "the relay delivered them";
    ASSERT_TRUE(bo.chat->PublishMessage(channel, ChannelMessage("bo:still here")));
    ASSERT_TRUE(HistoryHas(1));
    Await([] { return false; }, 0.2);
    EXPECT_EQ(History(), std::vector<std::string>{"bo: still here"});
    EXPECT_EQ(PanelOf(others[2])->bubble(), "") << "nothing on the seat eric's text named";
    EXPECT_EQ(PanelOf(me)->bubble(), "");
}

TEST_P(TableChatTest, ACutConnectionComesBackAndTheChannelWorksAgain) {
    TableMember& bo = Connect(others[0]);
    ChatPhoton& chat = *ChatPhoton::instance;
    for (int cut = 1; cut <= 2; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(relays().chat().hub().CutUser(std::stoll(me.id)), 1u);
        ASSERT_TRUE(Await([&] { return !chat.InChannel(); }));
        // A second later a new client connects and joins the channel again.
        app->RunFor(ChatPhoton::ReconnectSeconds - 0.1);
        EXPECT_EQ(chat.clientsMade(), cut);
        ASSERT_TRUE(Await([&] { return chat.InChannel(); }, 5));
        EXPECT_EQ(chat.clientsMade(), 1 + cut);
        EXPECT_EQ(relays().chat().hub().Subscribers(channel),
                  (std::vector<int64_t>{std::stoll(bo.player.id), std::stoll(me.id)}));
    }
    ASSERT_TRUE(bo.chat->PublishMessage(channel, ChannelMessage("bo:are you back?")));
    ASSERT_TRUE(HistoryHas(1));
    EXPECT_EQ(PanelOf(bo.player)->bubble(), "are you back?");
    chat.SetMessage("_Hi", me.name);
    ASSERT_TRUE(Await([&] { return bo.inbox.size() == 2; }));
    EXPECT_EQ(bo.inbox[1].sender, me.id);
    EXPECT_EQ(bo.inbox[1].msg.value("Msg", ""), "anna:_Hi");
}

TEST_P(TableChatTest, TheChatStartsOncePerTableAndANewerClientOfTheUserIsLeftInPeace) {
    ChatPhoton& chat = *ChatPhoton::instance;
    // Each of the room's four player objects starts the chat once the room holds four.
    for (int object = 0; object < 4; ++object)
        chat.Init();
    app->RunFor(2);
    EXPECT_EQ(chat.clientsMade(), 1);
    EXPECT_TRUE(chat.InChannel());
    EXPECT_EQ(relays().chat().hub().Subscribers(channel), std::vector<int64_t>{std::stoll(me.id)});

    // Another game of the same account takes over the chat: this one does not fight back.
    TableMember& other = Connect(me);
    ASSERT_TRUE(Await([&] { return !chat.client()->IsConnected(); }));
    app->RunFor(3 * ChatPhoton::ReconnectSeconds);
    EXPECT_EQ(chat.clientsMade(), 1);
    EXPECT_TRUE(other.chat->IsConnected());
    EXPECT_EQ(relays().chat().hub().Subscribers(channel), std::vector<int64_t>{std::stoll(me.id)});
}

TEST_P(TableChatTest, AGoldCardAwardAnnouncesItselfOnTheReceiversSeat) {
    TableMember& cleo = Connect(others[1]);
    // The dealer of the game scene, with what the screens answer for it.
    GameObject* game = GameObject::Create("Game");
    auto* dealer = game->AddComponent<CardDealer>();
    ScreensHooks::Get().InstallOn(dealer);
    dealer->AwardGoldCard("AH");
    EXPECT_EQ(PanelOf(me)->bubble(), Global::Text("TID_ReceiveCard"));
    ASSERT_TRUE(Await([&] { return cleo.inbox.size() == 1; }));
    EXPECT_EQ(cleo.inbox[0].msg.value("Msg", ""), "anna:ReceiveCard");
    ASSERT_TRUE(RunUntil([&] { return ServerHistory().size() == 1; }));
    EXPECT_EQ(ServerHistory()[0],
              (std::pair<std::string, std::string>{Global::Text("TID_ReceiveCard"), "C"}));
}

// Pictures of the chat at the table, in English and Swedish: the bubbles on the four seats, and the panel
// open over the table with the history of what was said. With RUVAK_SCREENSHOT_DIR set they go there
// (docs/screenshots is made this way).
TEST_P(TableChatTest, ThePanelAndTheBubblesInBothLanguages) {
    const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
    std::string out = env && *env ? env : (dir / "pictures").string();
    std::filesystem::create_directories(out);
    std::vector<TableMember*> three = ConnectAll();
    auto take = [&](const std::string& name, const std::string& lang) {
        app->RunFrame();
        std::string file = out + "/" + name + "-" + lang + ".png";
        ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
        auto bmp = ImageCodec::LoadFile(file);
        ASSERT_TRUE(bmp) << file;
        EXPECT_EQ(bmp->width, 1280);
        EXPECT_EQ(bmp->height, 720);
    };
    size_t rows = 0;
    for (const std::string lang : {"en", "sv"}) {
        SCOPED_TRACE(lang);
        Global::LoadLanguage(lang == "en" ? "English" : "Swedish");
        app->RunFor(9);  // the earlier bubbles are gone
        Click("OnlineTable/ChatButton");
        Type("Chat/Panel/InputField", lang == "en" ? "Good luck, everyone!" : "Lycka till allihop!");
        Click("Chat/Panel/Send");
        ASSERT_TRUE(three[0]->chat->PublishMessage(channel, ChannelMessage("bo:_Nice Hand")));
        ASSERT_TRUE(three[1]->chat->PublishMessage(channel, ChannelMessage("cleo:~7")));
        ASSERT_TRUE(three[2]->chat->PublishMessage(channel, ChannelMessage("dag:ReceiveCard")));
        rows += 4;
        ASSERT_TRUE(HistoryHas(rows));
        app->RunFor(0.5);  // the bubbles have popped in
        take("chat-bubbles", lang);
        app->RunFor(ChatPhoton::CooldownSeconds);
        Click("OnlineTable/ChatButton");
        Type("Chat/Panel/InputField", lang == "en" ? "Nice hand, bo" : "Snygg hand, bo");
        app->RunFor(0.5);
        take("chat-panel", lang);
        driver->PressBack();
        app->RunFrame();
        EXPECT_FALSE(driver->Visible("Chat/Panel")) << "the back key closes the panel";
    }
    Global::LoadLanguage("English");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TableChatTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::test
