/*
 * Moves cards from the top of the deck into hands and piles and runs the timed dealing sequences
 * as coroutines. ResetDeck has to build the deck first; DealCards then draws from it and hands
 * each card to AddCardInHand. In online play the user's draws pass through GetCard, which starts
 * the award when the marked gold card turns up. DealCards leaves what it gave in dealt_, and
 * DistributeRemainingCards reports that to the observers before its next pause. Cards are in their
 * places before they are animated, so the pauses only pace the display.
 */
#include "core/CardDealer.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/DealRules.h"
#include "core/GameObserver.h"
#include "core/GameRuleManager.h"
#include "core/Hooks.h"
#include "core/PlayerProfile.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace rv {

int CardDealer::ChooseGoldCardIndex(float chance) {
    float r = Random::value();
    int index = r <= chance ? Random::Range(0, Card::kPackSize + 1) : -1;
    Log::Diagf("GoldCarTryTo inst ", chance, " ", index);
    return index;
}

void CardDealer::ResetDeck(int goldcardIndex, bool isMultiplayer) {
    if (CardDeck::instance) CardDeck::instance->InitDeck(goldcardIndex, isMultiplayer);
}

void CardDealer::DealCards(BasePlayer* player, int noOfCards, bool isMultiPlayer) {
    // Cleared before the early return, so a call that deals nothing does not leave the previous
    // seat's cards here.
    dealt_.clear();
    CardDeck* deck = CardDeck::instance;
    if (!deck || !player) return;
    for (int k = 0; k < noOfCards; ++k) {
        // Only the user's own cards can carry the new gold card, so only they are watched.
        CardPtr card = (isMultiPlayer && player->IsMainPlayer) ? GetCard() : deck->GetRandomCard();
        // An empty deck gives null, so the player may receive fewer cards than asked for.
        if (!card) continue;
        dealt_.push_back(card);
        player->AddCardInHand(card);
    }
}

CardPtr CardDealer::GetCard() {
    CardDeck* deck = CardDeck::instance;
    CardPtr card = deck ? deck->GetRandomCard() : nullptr;
    if (card && !CardDeck::NewGoldCardName.empty() && card->name == CardDeck::NewGoldCardName) {
        // Cleared before the task is started, so a later draw cannot match the same name again.
        CardDeck::NewGoldCardName.clear();
        Log::Diagf("GoldHere-2");
        StartCoroutine(SaveGoldCard(card), "gold card award");
    }
    return card;
}

// The card is taken by value, so the coroutine holds its own reference to the record while it
// runs.
Task CardDealer::SaveGoldCard(CardPtr card) {
    if (card) AwardGoldCard(card->name);
    co_return;
}

void CardDealer::AwardGoldCard(const std::string& cardName) {
    // The argument must not be a reference to NewGoldCardName itself, since this line would empty
    // it before its first use.
    CardDeck::NewGoldCardName.clear();
    if (!OnGoldCardSelected.Empty()) OnGoldCardSelected.Invoke(cardName);
    goldCards->SaveCard(cardName);
    sound->PlayGoldCardReceive();
    AddCardToCollection(cardName);
    auto me = profiles->MyProfile();
    chat->SendChatCommand("ReceiveCard", me ? me->userName : std::string());
}

void CardDealer::AddCardToCollection(const std::string& cardName) {
    auto me = profiles->MyProfile();
    if (!me) return;
    if (!me->GoldCards) me->GoldCards.emplace();
    auto& cards = *me->GoldCards;
    auto it = cards.find(cardName);
    if (it != cards.end()) {
        it->second += 1;
    } else {
        cards[cardName] = 1;
    }
}

Task CardDealer::DistributeFourCards(std::vector<BasePlayer*> players, int starter) {
    std::vector<int> faces;
    for (int i = 0; i < 4; ++i) {
        // With starter 2 the seats draw in the order 2, 3, 0, 1.
        const int seat = (i + starter) % 4;
        CardDeck* deck = CardDeck::instance;
        CardPtr card;
        // A face drawn already by an earlier seat is dropped silently, so the four faces all differ.
        while (deck && (card = deck->GetRandomCard())) {
            // The skin is set on the drawn record itself, so a gold copy made by InitDeck turns
            // ordinary here too.
            card->CardSkin = CardSkin::Default;
            if (std::find(faces.begin(), faces.end(), card->face) == faces.end()) break;
        }
        BasePlayer* p = size_t(seat) < players.size() ? players[size_t(seat)] : nullptr;
        if (card && p) {
            faces.push_back(card->face);
            p->AddCardInPlayed(card, true, false);
            if (p->Played && !p->Played->hand.empty()) {
                CardVisibility* first = p->Played->hand[0];
                // AddCardInPlayed has just turned the pile up; the card is marked as not shown
                // again so that the animation can reveal it.
                first->SetShown(false);
                first->ShowAndAnimate();
            }
            if (p->Profile) p->Profile->SetLog("TID_Draws", " " + Card::GetFaceName(*card));
            observers.OnDraw(seat, *card);
        }
        sound->PlaySound("CardDeal");
        co_await WaitForSeconds(kDrawPause);
    }
}

Task CardDealer::DistributeStartingCards(std::vector<BasePlayer*> players, int chip, bool isMultiPlayer) {
    const int n = int(players.size());
    if (n == 0) co_return;
    // Three rounds of three cards; the dealer receives last in each round.
    for (int round = 0; round < 3; ++round)
        for (int j = 1; j <= 4; ++j)
            DealCards(players[size_t((chip + j) % n)], 3, isMultiPlayer);

    // With four seats and a full deck, all 36 cards are in the hands by now. The places are marked
    // as not shown, and the loop below reveals them one packet at a time.
    for (auto* p : players)
        if (p && p->Hand)
            for (auto* place : p->Hand->hand)
                place->SetShown(false);

    for (int round = 0; round < 3; ++round) {
        for (int j = 0; j < 4; ++j) {
            // Gives the same seat order as the deal above: with chip 1 and four seats it is 2, 3,
            // 0, 1.
            BasePlayer* p = players[size_t((j + chip + 1) % n)];
            if (p && p->Hand) {
                // Each round covers three places, so round 1 shows places 3, 4 and 5; the size
                // check allows for a shorter hand.
                for (int k = 3 * round; k < 3 * round + 3 && k < int(p->Hand->hand.size()); ++k) {
                    CardVisibility* place = p->Hand->hand[size_t(k)];
                    if (!place->card) continue;
                    if (p->IsMainPlayer) {
                        place->ShowAndAnimate();
                    } else {
                        place->HideAndAnimate();
                    }
                }
            }
            sound->PlaySound("CardDeal");
            co_await WaitForSeconds(kPacketPause);
        }
    }
}

Task CardDealer::DistributeRemainingCards(std::vector<BasePlayer*> players, int starter, int turnIndex,
                                          bool isMultiPlayer) {
    (void)turnIndex;
    const int n = int(players.size());
    if (n == 0) co_return;
    for (int i = 0; i < 4; ++i) {
        // At a table of four the starter comes last: starter 1 gives seats 2, 3, 0, 1. This order
        // matters, because the starter's fill works on what the other refills have left in the
        // deck.
        const int seat = (starter + i + 1) % n;
        BasePlayer* p = players[size_t(seat)];
        sound->PlaySound("CardDeal");
        if (!p || !p->Hand) continue;

        if (seat == starter) {
            // The dealer takes the rest of the deck and keeps the best six.
            if (CardDeck* deck = CardDeck::instance) GameRuleManager::FillHandWithDeck(p, deck->GetDeck());
            // The check avoids building both card lists when nobody is listening.
            if (!observers.empty())
                observers.OnDealerFill(seat, p->Hand->Cards(),
                                       p->Played ? p->Played->Cards() : std::vector<CardPtr>{});
            if (p->IsMainPlayer) {
                p->Hand->AdjustFinalHandUI();
                p->Hand->ZoomHandUI(1.1f, 20, 6);
                p->Hand->SortCards();
                p->Hand->ShowCards();
            }
            // The cards the dealer left stay visible on the dealer's pile meanwhile.
            co_await WaitForSeconds(kDealerFillPause);
            if (p->Played) p->Played->Reset();
            continue;
        }

        const int need = DealRules::RefillCount(p->Hand->AvailableCardCount());
        // Notes the places the new cards will land in, so this must come before DealCards. It
        // relies on the hand being packed from the front: with cards in places 0 to 3 and a need
        // of 2, places 4 and 5 are noted, and AddCard fills the first empty place each time.
        std::vector<CardVisibility*> remembered;
        for (auto* place : p->Hand->hand) {
            if (int(remembered.size()) >= need) break;
            if (!place->card) remembered.push_back(place);
        }
        if (need > 0) {
            DealCards(p, need, isMultiPlayer);
        } else {
            // No deal took place for this seat, so OnRefill must not report the cards of the seat
            // before it.
            dealt_.clear();
        }
        p->Hand->AdjustFinalHandUI();
        observers.OnRefill(seat, dealt_);

        if (p->IsMainPlayer) {
            p->Hand->ZoomHandUI(1.1f, 20, 6);
            for (auto* place : p->Hand->hand) {
                if (!place->card) continue;
                bool isNew = std::find(remembered.begin(), remembered.end(), place) != remembered.end();
                if (isNew) {
                    place->SetShown(false);
                } else {
                    // AdjustFinalHandUI has hidden the cards that kept their places, so the user's
                    // old ones are shown again at once, while the new ones wait for their
                    // animation.
                    place->ShowCard();
                }
            }
            for (auto* place : remembered) {
                if (!place->card) continue;  // the deck ran out
                place->ShowAndAnimate();
                co_await WaitForSeconds(kRefillCardPause);
            }
            co_await WaitForSeconds(kUserRefillPause);
            // Not awaited: the other seats' refills go on while the hand sorts itself.
            CardHand* hand = p->Hand;
            p->Hand->SortAndAnimate([hand] { hand->ShowCards(); });
        } else {
            // Other seats' new cards animate together with one pause, not one by one as the user's
            // do.
            for (auto* place : remembered)
                if (place->card) place->HideAndAnimate();
            co_await WaitForSeconds(kRefillCardPause);
        }
    }
    for (auto* p : players)
        if (p && p->Played) p->Played->Reset();
}

}  // namespace rv
