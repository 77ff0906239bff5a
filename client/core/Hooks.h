// Calls from the card game core up to the layers above it, one small interface per concern: sound, texts,
// art, profiles, gold cards, table chat, online state, the score views and the score reports. The core may
// not include those layers, so an upper layer installs its implementation on the object that makes the calls
// (a Hook slot, core/Hook.h), the way a GameObserver is set on the controller; until it does, the
// interface's own defaults answer with harmless values, which is what headless runs, the simulator and tests
// get. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/BaseGameController.h"
#include "core/Card.h"
#include "core/Hook.h"
#include "core/ProfileInfo.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

class BasePlayer;
class CardDealer;
class CardDeck;
class Image;
class PlayerProfile;
class ScoreManager;

class SoundHooks {
public:
    virtual ~SoundHooks() = default;
    // A special sound effect by name ("CardDeal", "CardTurn", "YourTurnReminder", "WinGame", ...).
    virtual void PlaySound(const std::string& name) { (void)name; }
    virtual void PlayButtonClick() {}
    virtual void PlayChatNotificationSound() {}
    virtual void PlayGoldCardReceive() {}
};

class TextHooks {
public:
    virtual ~TextHooks() = default;
    // The text of `tid` in the loaded language table; the id itself when it has no entry.
    virtual std::string Text(const std::string& tid) { return tid; }
};

// Pictures; none in headless runs.
class ArtHooks {
public:
    virtual ~ArtHooks() = default;
    virtual SpritePtr CardImage(const Card& card, bool gold) {
        (void)card, (void)gold;
        return nullptr;
    }
    // The card back; none keeps the deck's previous one.
    virtual SpritePtr CardBack() { return nullptr; }
    // Emoji number 1 to 8 of the chat's emoji set.
    virtual SpritePtr EmojiSprite(int number) {
        (void)number;
        return nullptr;
    }
};

class ProfileHooks {
public:
    virtual ~ProfileHooks() = default;
    // The signed-in user's own profile record; by default an empty one.
    virtual std::shared_ptr<ProfileInfo> MyProfile() { return std::make_shared<ProfileInfo>(); }
    // Shows the profile's picture in `icon` once it has loaded.
    virtual void AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) {
        (void)profile, (void)icon;
    }
    // Fetches the user's own profile again; the task ends when the fetch has ended.
    virtual Task FetchProfile(std::shared_ptr<ProfileInfo> profile) {
        (void)profile;
        co_return;
    }
    virtual void ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) { (void)profile; }
    virtual void ShowUserProfile() {}
};

class GoldCardHooks {
public:
    virtual ~GoldCardHooks() = default;
    // The card theme setting: 1 = gold cards (the default), 0 = classic faces.
    virtual int CardTheme() { return 1; }
    // The user's collection of gold cards.
    virtual std::vector<GoldCard> GoldCardCollection() { return {}; }
    // Whether a gold-card reward period is active.
    virtual bool IsRewardActive() { return false; }
    // The notice popup that announces a new gold card in this deal.
    virtual void ShowGoldCardNotice(const std::string& text) { (void)text; }
    // Uploads one won gold card to the user's collection on the server.
    virtual void SaveCard(const std::string& cardName) { (void)cardName; }
};

class ChatHooks {
public:
    virtual ~ChatHooks() = default;
    // Sends a message or a command ("ReceiveCard") to the table chat in the user's name.
    virtual void SendChatCommand(const std::string& message, const std::string& senderName) {
        (void)message, (void)senderName;
    }
};

class OnlineState {
public:
    virtual ~OnlineState() = default;
    // Whether the online game controller exists, and its phase.
    virtual bool HasOnlineController() { return false; }
    virtual BaseGameController::GameState OnlineControllerState() {
        return BaseGameController::GameState::Ready;
    }
    // The id of the selected table; empty when none.
    virtual std::string SelectedRoomId() { return {}; }
    // Whether the busy popup of a server request is showing.
    virtual bool IsServerRequestPopupShowing() { return false; }
};

// The score panel, the results screen and the HUD's quit button.
class ScoreViews {
public:
    virtual ~ScoreViews() = default;
    virtual void ScoreDropdownSetFinalScore(int teamA, int teamB) { (void)teamA, (void)teamB; }
    virtual void ScoreDropdownResetUI() {}
    virtual void ScoreDropdownAddElement(int teamA, int teamB, bool sendScoreToServer) {
        (void)teamA, (void)teamB, (void)sendScoreToServer;
    }
    // Creates the results screen (hidden until ResultsEnableScreen).
    virtual void ResultsOpen() {}
    virtual void ResultsSetPoints(int winnerPoint, int runnerPoint, bool online) {
        (void)winnerPoint, (void)runnerPoint, (void)online;
    }
    virtual void ResultsSetPlayers(const std::vector<BasePlayer*>& winners,
                                   const std::vector<BasePlayer*>& runners, bool online) {
        (void)winners, (void)runners, (void)online;
    }
    virtual void ResultsEnableScreen() {}
    virtual void ResultsShowLevelUp(int newLevel, const SpritePtr& picture) { (void)newLevel, (void)picture; }
    // The 6-second cool-down of the HUD's quit button when the results appear.
    virtual void HudLaunchButtonCooldown() {}
};

// Achievements and the server's record of a finished game.
class ScoreReports {
public:
    virtual ~ScoreReports() = default;
    virtual void SetHomeRunValue() {}
    virtual void SetForcerValue() {}
    // Reports the end of an offline game. The report runs on its own: the results do not wait for it.
    virtual void PostPlayerEndsGame(std::string userId, std::string roomId) { (void)userId, (void)roomId; }
};

// One object that answers every concern of a table (the screens' side, a test's recorder), with what puts it
// on each object of a table that calls up. A layer may still install another object for one concern on top.
class TableHooks : public SoundHooks,
                   public TextHooks,
                   public ArtHooks,
                   public ProfileHooks,
                   public GoldCardHooks,
                   public ChatHooks,
                   public OnlineState,
                   public ScoreViews,
                   public ScoreReports {
public:
    // The deck takes its card faces from this object at once.
    void InstallOn(CardDeck* deck);
    void InstallOn(CardDealer* dealer);
    void InstallOn(ScoreManager* score);
    void InstallOn(BaseGameController* game);
    // The seat and its panel.
    void InstallOn(BasePlayer* seat);
    void InstallOn(PlayerProfile* panel);
};

}  // namespace rv
