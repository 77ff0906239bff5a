/*
 * Puts one TableHooks object into the hook slots of every kind of table object that calls up. Each
 * slot takes `this` as the one base interface it needs. Slots keep a bare pointer, so this object
 * must outlive their use of it, and installing again replaces what was there.
 */
#include "core/Hooks.h"

#include "core/BasePlayer.h"
#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/PlayerProfile.h"
#include "core/ScoreManager.h"

namespace rv {

void TableHooks::InstallOn(CardDeck* deck) {
    deck->SetArt(this);
    deck->goldCards.Install(this);
    deck->online.Install(this);
    deck->texts.Install(this);
}

void TableHooks::InstallOn(CardDealer* dealer) {
    dealer->sound.Install(this);
    dealer->goldCards.Install(this);
    dealer->profiles.Install(this);
    dealer->chat.Install(this);
}

void TableHooks::InstallOn(ScoreManager* score) {
    score->views.Install(this);
    score->reports.Install(this);
    score->sound.Install(this);
    score->profiles.Install(this);
    score->online.Install(this);
}

void TableHooks::InstallOn(BaseGameController* game) {
    game->sound.Install(this);
    game->profiles.Install(this);
}

void TableHooks::InstallOn(BasePlayer* seat) {
    seat->sound.Install(this);
    seat->online.Install(this);
    // Reaches the panel only if the seat already has one; a panel attached later needs its own
    // InstallOn call.
    if (seat->Profile) InstallOn(seat->Profile);
}

void TableHooks::InstallOn(PlayerProfile* panel) {
    panel->texts.Install(this);
    panel->art.Install(this);
    panel->sound.Install(this);
    panel->profiles.Install(this);
}

}  // namespace rv
