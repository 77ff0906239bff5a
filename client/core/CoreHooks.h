// Everything the card game core asks of the layers above it (sound, texts, pictures, the game-wide state,
// gold cards, chat, the score panel, the results screen, achievements and the server), behind one interface.
// The core may not include those layers, so they install an implementation in CoreHooks::instance; until they
// do, a default object answers with harmless values, which is also what headless tests and the simulator use.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/BaseGameController.h"
#include "core/Card.h"
#include "core/ProfileInfo.h"
#include "platform/Log.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

class BasePlayer;
class Image;

class CoreHooks {
public:
    // The installed implementation; none: the default object.
    static inline CoreHooks* instance = nullptr;
    static CoreHooks& Get();

    virtual ~CoreHooks() = default;

    // Whether the core's diagnostic lines are written (the simulator turns them off: they cost more than
    // the game itself).
    virtual bool DiagnosticsEnabled() { return true; }

    // ---- sound
    // A special sound effect by name ("CardDeal", "CardTurn", "YourTurnReminder", "WinGame", ...).
    virtual void PlaySound(const std::string& name) { (void)name; }
    virtual void PlayButtonClick() {}
    virtual void PlayChatNotificationSound() {}
    virtual void PlayGoldCardReceive() {}

    // ---- texts: the loaded language table; the id itself when it has no entry.
    virtual std::string Text(const std::string& tid) { return tid; }

    // ---- pictures (none in headless runs)
    virtual SpritePtr CardImage(const Card& card, bool gold) {
        (void)card;
        (void)gold;
        return nullptr;
    }
    // The card back held by the game-wide state; none keeps the deck's previous one.
    virtual SpritePtr CardBack() { return nullptr; }
    // Emoji number 1 to 8 of the chat's emoji set.
    virtual SpritePtr EmojiSprite(int number) {
        (void)number;
        return nullptr;
    }

    // ---- gold cards
    // The card theme setting: 1 = gold cards (the default), 0 = classic faces.
    virtual int CardTheme() { return 1; }
    // The user's collection; by default read from MyProfile().GoldCards (absent: created empty).
    virtual std::vector<GoldCard> GoldCardCollection();
    // Whether a gold-card reward period is active.
    virtual bool IsRewardActive() { return false; }
    // The notice popup that announces a new gold card in this deal.
    virtual void ShowGoldCardNotice(const std::string& text) { (void)text; }
    // Uploads one won gold card to the user's collection on the server.
    virtual void SaveCard(const std::string& cardName) { (void)cardName; }

    // ---- profiles
    // The signed-in user's own profile record (the default object keeps one empty record).
    virtual std::shared_ptr<ProfileInfo> MyProfile();
    // Shows the profile's picture in `icon` once it has loaded (nothing for no profile).
    virtual void AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) {
        (void)profile;
        (void)icon;
    }
    // Fetches the user's own profile again; the task ends when the fetch has ended.
    virtual Task FetchProfile(std::shared_ptr<ProfileInfo> profile) {
        (void)profile;
        co_return;
    }
    virtual void ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) { (void)profile; }
    virtual void ShowUserProfile() {}

    // ---- table chat: sends a message or a command ("ReceiveCard") in the user's name.
    virtual void SendChatCommand(const std::string& message, const std::string& senderName) {
        (void)message;
        (void)senderName;
    }

    // ---- online play
    virtual bool HasOnlineController() { return false; }
    virtual BaseGameController::GameState OnlineControllerState() {
        return BaseGameController::GameState::Ready;
    }
    // The id of the selected table; empty when none.
    virtual std::string SelectedRoomId() { return {}; }
    // Whether a server-request popup (busy popup) is showing.
    virtual bool IsServerRequestPopupShowing() { return false; }

    // ---- score panel
    virtual void ScoreDropdownSetFinalScore(int teamA, int teamB) {
        (void)teamA;
        (void)teamB;
    }
    virtual void ScoreDropdownResetUI() {}
    virtual void ScoreDropdownAddElement(int teamA, int teamB, bool sendScoreToServer) {
        (void)teamA;
        (void)teamB;
        (void)sendScoreToServer;
    }

    // ---- results screen and HUD
    // Creates the results screen (hidden until ResultsEnableScreen).
    virtual void ResultsOpen() {}
    virtual void ResultsSetPoints(int winnerPoint, int runnerPoint, bool online) {
        (void)winnerPoint;
        (void)runnerPoint;
        (void)online;
    }
    virtual void ResultsSetPlayers(const std::vector<BasePlayer*>& winners,
                                   const std::vector<BasePlayer*>& runners, bool online) {
        (void)winners;
        (void)runners;
        (void)online;
    }
    virtual void ResultsEnableScreen() {}
    virtual void ResultsShowLevelUp(int newLevel, const SpritePtr& picture) {
        (void)newLevel;
        (void)picture;
    }
    // The 6-second cool-down of the HUD's quit button when the results appear.
    virtual void HudLaunchButtonCooldown() {}

    // ---- achievements
    virtual void SetHomeRunValue() {}
    virtual void SetForcerValue() {}

    // ---- server: reports the end of an offline game. The report goes to a long-lived owner and finishes
    // in the background, so that the results never wait for the network and leaving the table does not
    // cut it short.
    virtual void PostPlayerEndsGame(std::string userId, std::string roomId) {
        (void)userId;
        (void)roomId;
    }

private:
    std::shared_ptr<ProfileInfo> myProfile_;
};

// Writes a diagnostic line when diagnostics are on; the parts are only formatted then.
template <class... A>
void Diag(const A&... parts) {
    if (CoreHooks::Get().DiagnosticsEnabled()) Log::Infof(parts...);
}

}  // namespace rv
