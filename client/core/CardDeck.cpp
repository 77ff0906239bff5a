#include "core/CardDeck.h"

#include <algorithm>
#include <utility>

#include "core/CoreHooks.h"
#include "core/PseudoRandom.h"

namespace rv {

CardDeck::CardDeck() {
    deck = MakePack();
    auto& hooks = CoreHooks::Get();
    for (auto& card : deck) {
        card->image = hooks.CardImage(*card, false);
        card->Goldimage = hooks.CardImage(*card, true);
    }
}

namespace {
CardPtr GoldCopy(const Card& card) {
    auto copy = std::make_shared<Card>();
    copy->name = card.name;
    copy->face = card.face;
    copy->suit = card.suit;
    copy->color = card.color;
    copy->image = card.image;
    copy->Goldimage = card.Goldimage;
    copy->CardSkin = CardSkin::GoldCard;
    return copy;
}
}  // namespace

void CardDeck::InitDeck(int goldCardIndex, bool isMultiplayer) {
    auto& hooks = CoreHooks::Get();
    NewGoldCardName.clear();
    if (auto back = hooks.CardBack()) cardBackFace = std::move(back);
    gameDeck.clear();
    gameDeck.reserve(deck.size());
    const std::vector<GoldCard> owned = hooks.GoldCardCollection();

    for (int i = 0; i < int(deck.size()); ++i) {
        const CardPtr& card = deck[size_t(i)];
        // Cheapest tests first: offline decks never ask the upper layers anything per card.
        bool newGold = isMultiplayer && i == goldCardIndex && hooks.HasOnlineController() &&
                       hooks.OnlineControllerState() != BaseGameController::GameState::DealerSelection &&
                       hooks.IsRewardActive() && hooks.CardTheme() == 1;
        if (newGold) {
            hooks.ShowGoldCardNotice(hooks.Text("TID_GoldCardNotify"));
            NewGoldCardName = card->name;
            Diag("InitDeck ", card->name, " ", i);
            gameDeck.push_back(GoldCopy(*card));
            continue;
        }
        bool isOwned = !owned.empty() && std::any_of(owned.begin(), owned.end(),
                                                     [&](const GoldCard& g) { return g.Name == card->name; });
        if (isOwned) {
            // A separate record, so the pack's own card keeps its ordinary face for later decks.
            Diag("Gold card: ", card->name);
            gameDeck.push_back(GoldCopy(*card));
            continue;
        }
        card->CardSkin = CardSkin::Default;
        gameDeck.push_back(card);
    }
    Sort(gameDeck);
}

void CardDeck::Sort(std::vector<CardPtr>& list) {
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        int j = PseudoRandom::Range(0, n);
        // The one negative generator value gives a negative remainder; folding it back into the list keeps
        // the exchange defined (and identical on every client) instead of reading outside the list.
        if (j < 0) j += n;
        if (j != i) std::swap(list[size_t(i)], list[size_t(j)]);
    }
}

CardPtr CardDeck::GetRandomCard() {
    if (gameDeck.empty()) return nullptr;
    CardPtr card = std::move(gameDeck.back());
    gameDeck.pop_back();
    return card;
}

CardPtr CardDeck::GetCard(const std::string& name) {
    auto it = std::find_if(gameDeck.begin(), gameDeck.end(),
                           [&](const CardPtr& c) { return c && c->name == name; });
    if (it == gameDeck.end()) return nullptr;
    CardPtr card = std::move(*it);
    gameDeck.erase(it);
    return card;
}

}  // namespace rv
