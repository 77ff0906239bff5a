#include "core/CardDeck.h"

#include <algorithm>
#include <utility>

#include "core/Hooks.h"
#include "core/PseudoRandom.h"
#include "platform/Log.h"

namespace rv {

CardDeck::CardDeck() {
    // Without art the faces stay empty, as in headless runs.
    deck = MakePack();
}

void CardDeck::SetArt(ArtHooks* impl) {
    art_.Install(impl);
    for (auto& card : deck) {
        card->image = art_->CardImage(*card, false);
        card->Goldimage = art_->CardImage(*card, true);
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
    NewGoldCardName.clear();
    if (auto back = art_->CardBack()) cardBackFace = std::move(back);
    gameDeck.clear();
    gameDeck.reserve(deck.size());
    GoldCardHooks& gold = *goldCards;
    const std::vector<GoldCard> owned = gold.GoldCardCollection();

    for (int i = 0; i < int(deck.size()); ++i) {
        const CardPtr& card = deck[size_t(i)];
        // Cheapest tests first: offline decks never ask the upper layers anything per card.
        bool newGold = isMultiplayer && i == goldCardIndex && online->HasOnlineController() &&
                       online->OnlineControllerState() != BaseGameController::GameState::DealerSelection &&
                       gold.IsRewardActive() && gold.CardTheme() == 1;
        if (newGold) {
            gold.ShowGoldCardNotice(texts->Text("TID_GoldCardNotify"));
            NewGoldCardName = card->name;
            Log::Diagf("InitDeck ", card->name, " ", i);
            gameDeck.push_back(GoldCopy(*card));
            continue;
        }
        bool isOwned = !owned.empty() && std::any_of(owned.begin(), owned.end(),
                                                     [&](const GoldCard& g) { return g.Name == card->name; });
        if (isOwned) {
            // A separate record, so the pack's own card keeps its ordinary face for later decks.
            Log::Diagf("Gold card: ", card->name);
            gameDeck.push_back(GoldCopy(*card));
            continue;
        }
        card->CardSkin = CardSkin::Default;
        gameDeck.push_back(card);
    }
    Sort(gameDeck);
}

namespace {
template <class C>
void Shuffle(std::span<C> list) {
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        int j = PseudoRandom::Range(0, n);
        // The one negative generator value gives a negative remainder; folding it back into the list keeps
        // the exchange defined (and identical on every client) instead of reading outside the list.
        if (j < 0) j += n;
        if (j != i) std::swap(list[size_t(i)], list[size_t(j)]);
    }
}
}  // namespace

void CardDeck::Sort(std::span<CardPtr> list) {
    Shuffle(list);
}

void CardDeck::Sort(std::span<const Card*> list) {
    Shuffle(list);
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
