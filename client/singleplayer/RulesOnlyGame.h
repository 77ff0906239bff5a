// The offline game on the core's rules and the bots alone, without the scene: the steps of the offline
// controller and its dealer in the same order (the dealer draw, the deal, the bidding, the trumps, the
// discards and the refill, the tricks and the scoring), the seats' bots asked the same questions on the
// same table (TableView), and the user's seat answered as the simulator's seat agent answers it; no
// pauses, animations, objects or tasks. It tells its observers what the scene tells them, so the
// simulator's log of a game is the same byte for byte. The deck comes from the deck generator
// (PseudoRandom) and the bots draw from the platform's Random, as at the table. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Card.h"
#include "core/GameObserver.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"

namespace rv {

class RulesOnlyGame : private HandCounts {
public:
    // The bot of each seat; seat 0's answers for the user.
    RulesOnlyGame(const std::array<AILevel, 4>& levels, const ExpertSettings& expert);

    // Told what happens at the table, as the scene's controller and dealer tell it.
    GameObservers observers;

    // Plays one game, from the dealer draw to its result, as a new table would: the bots start afresh.
    void Play();

private:
    // As many places as the scene's hands and piles have.
    static constexpr int kPlaces = 9;

    // A seat: its hand packed to the front in place order (as the scene's hand is whenever it matters),
    // its played pile (trick k at place k), and its part in the deal.
    struct Seat {
        std::array<const Card*, kPlaces> hand{};
        int cards = 0;
        std::array<const Card*, kPlaces> pile{};
        int piled = 0;
        AILevel level = AILevel::Medium;
        int bet = -1;
        bool doublePenalty = false;
        bool out = false;
        int chosenSuit = -1;  // the suit the seat's bot chose with its bid

        TableView::Places Hand() const { return {hand.data(), size_t(cards)}; }
        TableView::Places Pile() const { return {pile.data(), size_t(piled)}; }
        // A card into the hand's first empty place (a full hand ignores it).
        void Take(const Card* card);
        void Lay(const Card* card);
        const Card* Remove(int place);
        void EmptyHand();
        void EmptyPile() {
            pile = {};
            piled = 0;
        }
    };

    struct Bots {
        EasyBot easy;
        MediumBot medium;
        HardBot hard;
        ExpertBot expert;
    };

    BaseBot& BotFor(AILevel level);
    AILevel LevelOf(int seat) const;
    int CardsHeld(int seat) const override;
    const TableView& View();
    BidSeat BidSeatOf(int seat) const;

    void BuildDeck(std::string_view purpose);
    const Card* Draw();
    // The pack's records of the cards, as the observers take them, in `out`.
    const std::vector<CardPtr>& Records(TableView::Places cards, std::vector<CardPtr>& out) const;
    void SortUserHand();

    void DealerDraw();
    // One deal; false when it ended the game.
    bool Deal();
    void Bid();
    void NameTrumps();
    void Discard();
    void Refill();
    void PlayTricks();
    bool EndDeal();

    std::array<AILevel, 4> levels_;
    ExpertSettings expertSettings_;
    std::optional<Bots> bots_;
    std::vector<CardPtr> pack_;
    std::array<const Card*, Card::kPackSize> deck_{};
    int left_ = 0;  // cards left in the deck; the top is deck_[left_ - 1]
    std::array<Seat, 4> seats_;
    int chip_ = 0;
    Suit trump_ = Suit::Heart;
    int bidder_ = -1;
    int trick_ = 0;
    int leader_ = 0;
    int deals_ = 0;
    std::array<int, 2> score_{}, totals_{};
    TableView view_;
    std::array<std::vector<CardPtr>, 2> records_;
};

}  // namespace rv
