// The expert bot: decides its bids, its trumps and its cards by search over the cards it cannot see, and
// sees only what a person in its seat sees. ExpertBot decides on plain data; ExpertAI is the scene's
// component that asks it for the seats and lets its memory hear the table. Main thread only.
//
// What it sees. Its own hand; every bid and pass, and the lowest bid each seat could make when it bid; the
// dealer, the bidder, the winning bid and the trump suit; how many cards each seat kept after the discards
// and how many the refill gave it (the cards on the table are counted, not read); the trumps laid face up
// (a seat's surplus above six, the trumps the dealer left over); every card played; how many cards each hand
// holds; which seats dropped out. It keeps what was shown before the play in a memory that the controller
// and the dealer report to (GameObservers); from those reports it takes the counts and the face-up cards
// only, never the cards they name face down.
//
// What it infers. Every one of the fourteen trumps not seen is in some hand (the dealer's fill takes every
// trump the deal left in the deck, and the dealer leaves face up whatever it cannot keep). A seat that
// dropped out holds no trump. A seat other than the dealer holds at least the trumps it kept and at most
// those plus its refill cards, less what it played; how many trumps its refill brought follows the share of
// trumps among the cards that were not dealt to the others. The dealer holds six trumps when it left trumps
// face up, and then none of the plain trumps below the highest one it left (it keeps every point card and
// the highest others); when it left none, it holds six trumps at most. The bids weigh the samples: the
// bidder is likelier to hold trumps worth its bid, a seat that passed less likely to hold trumps worth the
// bid it could have made (by the medium bot's hand evaluation, softened, since other players bid otherwise).
// When it bids, the same reading of the earlier bids weighs the other seats' nine cards.
//
// How it decides. For a card: it samples the other hands (TrumpSampler), plays each of its trumps followed
// by a fast playout of the rest of the deal on the compact rules (CompactDeal: under a microsecond a
// playout, every seat playing by simple rules that see the sample's hands, one card in twenty at random),
// and plays the card with the best weighted mean deal score difference after the bid rule. For a bid: it
// samples whole deals (the others' nine cards and the deck order), runs the discards, the refill and the
// dealer's fill as the rules do, and plays each deal out once per suit with itself as the bidder; it bids the
// lowest bid allowed in the best suit when the expected deal score difference at that bid is above a margin
// (a little below zero, since a pass leaves the trumps to the others; higher to take the bid from its
// partner). Holding the bid, it names the best suit, searched again with every bid known. The dealer after
// three passes always bids.
//
// What it does not know. Which of the unseen trumps a seat holds beyond what the counts, the drop-outs and
// the bids say; the cards discarded face down; the order of the deck. It does not model how the other
// players choose their cards (the playouts play for everybody by one set of rules, seeing the sample's
// cards), nor the game score: it plays every deal for its own deal score difference.
//
// Its decisions depend only on what it sees and on settings.seed (a time limit, when set, can cut the
// sampling short; the simulator and the tests set none).
#pragma once

#include <array>
#include <vector>

#include "core/DealRules.h"
#include "core/GameObserver.h"
#include "singleplayer/BaseBotAI.h"
#include "singleplayer/ExpertSearch.h"

namespace rv {

class BaseGameController;
class CardDealer;

// How many cards a seat holds now: face down to the others, but anybody at the table can count them.
class HandCounts {
public:
    virtual ~HandCounts() = default;
    virtual int CardsHeld(int seat) const = 0;
};

class ExpertBot : public BaseBot {
public:
    ExpertSettings settings;

    int ChooseCard(const TableView& table, int me, int levelIA) override;
    void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BidSeat& seat) override;
    // Searched again with every bid known.
    int ChooseTrump(const BidSeat& seat, int suitFromBid) override;

    // What seat `me` sees now.
    PlayView ViewForPlay(const TableView& table, int me) const;
    BidView ViewForBid(int minBet, bool isDealer, const BidSeat& seat) const;

    // What the table showed of the current deal, as the seats saw it. Whoever runs the table tells it what
    // happens (GameObservers) and lets it count the hands.
    class TableMemory : public GameObserver {
    public:
        void OnDealer(int seat) override;
        void OnBid(int seat, int bid, bool doublePenalty) override;
        void OnDiscard(int seat, const std::vector<CardPtr>& hidden,
                       const std::vector<CardPtr>& shown) override;
        void OnRefill(int seat, const std::vector<CardPtr>& cards) override;
        void OnDealerFill(int seat, const std::vector<CardPtr>& kept,
                          const std::vector<CardPtr>& shown) override;

        const HandCounts* hands = nullptr;
        int dealer = -1;
        Bidding bidding;
        std::array<int, 4> offered{};
        std::array<int, 4> kept{-1, -1, -1, -1};
        std::array<int, 4> refill{};
        // Pack positions of the trumps laid face up in the discards, and of the cards the dealer left face
        // up (the non-trumps among them are the user's own, when it deals: the views keep only the trumps).
        std::vector<int> surplus;
        std::vector<int> dealerLeft;
    };
    TableMemory memory;
};

class ExpertAI : public BaseBotAI, private HandCounts {
private:
    ExpertBot bot_;

public:
    static inline ExpertAI* Instance = nullptr;

    ExpertSettings& settings = bot_.settings;

    void Start() override;
    void OnDestroy() override;

    BaseBot& Decisions() override;

    // What the seat of `player` sees now (public so that tests can check it).
    PlayView ViewForPlay(const BasePlayer* player);
    BidView ViewForBid(int minBet, bool isDealer, const BasePlayer* player);

private:
    int CardsHeld(int seat) const override;
    // Reports come from the live controller and dealer; attached when the bot starts, or at its first
    // decision when it came later.
    void Attach();

    ClassInstance<ExpertAI> instanceSlot_{this, Instance};
    BaseGameController* controller_ = nullptr;
    CardDealer* dealer_ = nullptr;
};

}  // namespace rv
