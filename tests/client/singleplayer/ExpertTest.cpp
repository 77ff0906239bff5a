// The expert bot: what its sampler infers from what a seat sees, and that its decisions depend on nothing
// it cannot see. Its whole games are in GameTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "client/singleplayer/TableSupport.h"
#include "core/CardDealer.h"
#include "core/CardHand.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/ExpertSearch.h"

namespace rv {
namespace {

using T = TrumpOrder;

T::Mask Of(std::initializer_list<int> ranks) {
    T::Mask m = 0;
    for (int r : ranks)
        m |= T::Bit(r);
    return m;
}

// ---- the sampler ------------------------------------------------------------------------------------

// Seat 1 sees: the dealer (seat 0) left the three and the six face up, so it kept six trumps, and none of
// the plain trumps below the six; seat 3 dropped out; seat 2 kept two trumps and was given four cards.
PlayView DealerLeftTrumps() {
    PlayView v;
    v.me = 1;
    v.dealer = 0;
    v.bidder = 2;
    v.bid = 8;
    v.hand = Of({T::Seven, T::Nine});
    v.gone = Of({T::Three, T::Six});
    v.dealerLeftBest = T::Six;
    v.played = {Of({T::Jack}), Of({T::Eight}), Of({T::Queen}), Of({T::Ten})};
    v.kept = {-1, 3, 2, 1};
    v.refill = {0, 3, 4, 5};
    v.handCards = {5, 2, 5, 0};
    v.out = {false, false, false, true};
    v.bids = {0, 0, 8, 0};
    v.offered = {9, 6, 7, 9};
    return v;
}

TEST(TrumpSampler, TheDealerWhoLeftTrumpsHoldsSixAndNoPlainTrumpBelowThem) {
    const PlayView v = DealerLeftTrumps();
    const TrumpSampler sampler(v);
    EXPECT_EQ(sampler.unseen(), Of({T::Two, T::Four, T::OtherFive, T::Five, T::King, T::Ace}));
    SearchRng rng(1);
    for (int i = 0; i < 200; ++i) {
        std::array<T::Mask, 4> hands;
        double w = 0;
        ASSERT_TRUE(sampler.Sample(rng, hands, w));
        EXPECT_GT(w, 0);
        EXPECT_EQ(hands[1], v.hand);
        EXPECT_EQ(hands[3], 0) << "a seat that dropped out holds no trump";
        // Five more for the dealer, who may not hold the four: so the four is seat 2's, and the rest the
        // dealer's.
        EXPECT_EQ(hands[0], Of({T::Two, T::OtherFive, T::Five, T::King, T::Ace}));
        EXPECT_EQ(hands[2], Of({T::Four}));
    }
}

struct BoundsCase {
    const char* what;
    std::array<int, 4> kept, refill, handCards;
    std::array<bool, 4> out;
    int dealerLeftBest;
};

// Every sample deals out each unseen trump exactly once and keeps every seat within what it may hold.
TEST(TrumpSampler, SamplesStayWithinWhatEachSeatMayHold) {
    const BoundsCase cases[] = {
        {"kept and refilled", {2, -1, 1, 3}, {4, 0, 5, 3}, {6, 6, 6, 6}, {}, -1},
        {"a seat out", {2, -1, 0, 3}, {4, 0, 6, 3}, {6, 6, 0, 6}, {false, false, true, false}, -1},
        {"dealer left trumps", {2, -1, 1, 0}, {4, 0, 5, 6}, {6, 6, 6, 6}, {}, T::Three},
        {"nothing remembered", {-1, -1, -1, -1}, {}, {6, 6, 6, 6}, {}, -1},
    };
    for (const BoundsCase& c : cases) {
        PlayView v;
        v.me = 1;
        v.dealer = 3;
        v.bidder = 0;
        v.hand = Of({T::Two, T::Nine, T::King});
        v.kept = c.kept;
        v.refill = c.refill;
        v.handCards = c.handCards;
        v.out = c.out;
        v.dealerLeftBest = c.dealerLeftBest;
        if (c.dealerLeftBest >= 0) v.gone = T::Bit(c.dealerLeftBest);
        v.handCards[1] = 3;
        const TrumpSampler sampler(v);
        SearchRng rng(5);
        for (int i = 0; i < 300; ++i) {
            std::array<T::Mask, 4> hands;
            double w = 0;
            ASSERT_TRUE(sampler.Sample(rng, hands, w)) << c.what;
            T::Mask all = 0;
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(all & hands[size_t(s)], 0) << c.what;
                all |= hands[size_t(s)];
                const int n = T::Count(hands[size_t(s)]);
                EXPECT_GE(n, sampler.low(s)) << c.what << " seat " << s;
                EXPECT_LE(n, sampler.high(s)) << c.what << " seat " << s;
                EXPECT_LE(n, v.handCards[size_t(s)]) << c.what;
                if (v.out[size_t(s)]) {
                    EXPECT_EQ(n, 0) << c.what;
                }
                if (s != v.dealer && v.kept[size_t(s)] >= 0) {
                    EXPECT_GE(n, v.kept[size_t(s)]) << c.what << " seat " << s;
                    EXPECT_LE(n, v.kept[size_t(s)] + v.refill[size_t(s)]) << c.what << " seat " << s;
                }
            }
            EXPECT_EQ(all, T::Mask(v.hand | sampler.unseen())) << c.what;
            EXPECT_EQ(all & v.gone, 0) << c.what;
            if (c.dealerLeftBest >= 0) {
                EXPECT_EQ(T::Count(hands[size_t(v.dealer)]), 6) << c.what;
            }
        }
    }
}

// A high bid makes the bidder's samples likelier to hold the ace, a pass the passer's less likely.
TEST(TrumpSampler, TheBidsWeighTheSamples) {
    PlayView v;
    v.me = 0;
    v.dealer = 0;
    v.bidder = 3;
    v.bid = 12;
    v.hand = Of({T::Two});
    v.handCards = {1, 6, 6, 6};
    v.bids = {0, 0, 0, 12};
    v.offered = {13, 6, 6, 6};
    const TrumpSampler sampler(v);
    SearchRng rng(9);
    double aceWith[4] = {}, total = 0;
    for (int i = 0; i < 4000; ++i) {
        std::array<T::Mask, 4> hands;
        double w = 0;
        ASSERT_TRUE(sampler.Sample(rng, hands, w));
        total += w;
        for (int s = 1; s < 4; ++s)
            if (hands[size_t(s)] & T::Bit(T::Ace)) aceWith[s] += w;
    }
    EXPECT_GT(aceWith[3] / total, 0.5);
    EXPECT_LT(aceWith[1] / total, 0.25);
    EXPECT_LT(aceWith[2] / total, 0.25);
}

// ---- the playouts and the decisions -----------------------------------------------------------------

TEST(ExpertSearch, PlayoutsPlayEveryTrumpAndGiveOutEveryPoint) {
    SearchRng rng(3);
    for (int round = 0; round < 500; ++round) {
        std::array<T::Mask, 4> hands{};
        for (int r = 0; r < T::kTrumps; ++r) {
            const int s = rng.Below(4);
            if (T::Count(hands[size_t(s)]) < 6) hands[size_t(s)] |= T::Bit(r);
        }
        CompactDeal d = CompactDeal::Start(hands, rng.Below(4));
        PlayOut(d, rng);
        EXPECT_TRUE(d.over);
        for (T::Mask h : d.hands)
            EXPECT_EQ(h, 0);
        EXPECT_EQ(d.points[0] + d.points[1], T::PointsIn(T::Mask(hands[0] | hands[1] | hands[2] | hands[3])));
    }
}

TEST(ExpertSearch, TakesASureFiveAndFeedsItsPartner) {
    ExpertSettings settings;
    settings.playSamples = 32;
    // Seat 2's ace leads; seat 3 (an opponent) played low; seat 0 holds the five and plain trumps.
    PlayView v;
    v.me = 0;
    v.dealer = 1;
    v.bidder = 2;
    v.bid = 7;
    v.hand = Of({T::Five, T::Three, T::Seven});
    v.leader = 2;
    v.trick = {-1, -1, T::Ace, T::Four};
    v.played = {0, 0, Of({T::Ace}), Of({T::Four})};
    v.handCards = {3, 4, 3, 3};
    EXPECT_EQ(ChooseExpertCard(v, settings), T::Five) << "the partner's ace takes the trick: five points";
    // The same hand when an opponent's king leads and nobody after it can be sure to win: a plain card.
    v.bidder = 1;
    v.leader = 1;
    v.trick = {-1, T::King, -1, -1};
    v.played = {0, Of({T::King}), 0, 0};
    v.handCards = {3, 3, 4, 4};
    EXPECT_NE(ChooseExpertCard(v, settings), T::Five) << "a five under a king is five points lost";
}

TEST(ExpertSearch, BidsAStrongHandPassesAWeakOneAndTheForcedDealerBids) {
    auto positions = [](const std::vector<std::string>& names) {
        std::vector<int> p;
        for (const CardPtr& c : test::Cs(names))
            p.push_back(c->PackPosition());
        return p;
    };
    ExpertSettings settings;
    settings.bidSamples = 64;
    BidView strong;
    strong.me = 1;
    strong.dealer = 0;
    strong.hand = positions({"AH", "5H", "5D", "KH", "QH", "JH", "10H", "2H", "3C"});
    strong.offer = BidOffer::At(0, false);
    const ExpertBid bid = ChooseExpertBid(strong, settings);
    EXPECT_EQ(bid.bet, 6);
    EXPECT_EQ(bid.suit, int(Suit::Heart));

    BidView weak = strong;
    weak.hand = positions({"3H", "4D", "6S", "7C", "8H", "9D", "3S", "4C", "6H"});
    EXPECT_EQ(ChooseExpertBid(weak, settings).bet, DealRules::kPass);

    BidView forced = weak;
    forced.me = 0;
    forced.bids = {DealRules::kNoBid, 0, 0, 0};
    forced.offered = {0, 6, 6, 6};
    forced.offer = BidOffer::At(0, true);
    const ExpertBid dealer = ChooseExpertBid(forced, settings);
    EXPECT_EQ(dealer.bet, 6) << "the dealer may not pass after three passes";
    EXPECT_TRUE(DealRules::IsSuitIndex(dealer.suit));

    BidView over14 = strong;
    over14.offer = BidOffer::At(14, false);
    EXPECT_EQ(ChooseExpertBid(over14, settings).bet, DealRules::kPass) << "nothing is left above 14";
}

// ---- at the table: nothing it cannot see ------------------------------------------------------------

struct ExpertTable : test::TableFixture {
    void TestBody() override {}
    ExpertAI* expert = ExpertAI::Instance;

    ExpertTable() {
        expert->settings.playSamples = 24;
        expert->settings.bidSamples = 24;
        for (int s = 0; s < 4; ++s)
            Seat(s)->AiLevel = AILevel::Expert;
    }
    void Give(int seat, const std::vector<CardPtr>& cards) {
        for (auto& c : cards)
            Seat(seat)->AddCardInHand(c);
    }
    // The deal of `hands` (nine cards each), dealt by seat 0.
    void Deal(const std::vector<std::vector<CardPtr>>& hands) {
        mgr->Chip = 0;
        mgr->observers.OnDealer(0);
        for (int s = 0; s < 4; ++s)
            Give(s, hands[size_t(s)]);
    }
};

bool SameView(const PlayView& a, const PlayView& b) {
    return a.me == b.me && a.trump == b.trump && a.dealer == b.dealer && a.bidder == b.bidder &&
           a.bid == b.bid && a.doublePenalty == b.doublePenalty && a.hand == b.hand && a.played == b.played &&
           a.gone == b.gone && a.kept == b.kept && a.refill == b.refill && a.surplusShown == b.surplusShown &&
           a.dealerLeftBest == b.dealerLeftBest && a.handCards == b.handCards && a.out == b.out &&
           a.bids == b.bids && a.offered == b.offered && a.leader == b.leader && a.trick == b.trick &&
           a.points == b.points;
}

// Seat 3 (the expert) holds the hand below; every other card lies with seats 0 to 2 in some order. Whatever
// that order, seat 3 sees the same and decides the same: its bid, and later its card.
TEST(ExpertAtTheTable, BidsTheSameWhateverTheOthersHold) {
    const std::vector<std::string> mine = {"AS", "KS", "5S", "5C", "9S", "2S", "4H", "7D", "JD"};
    std::vector<std::string> rest;
    for (const CardPtr& c : MakePack())
        if (std::find(mine.begin(), mine.end(), c->name) == mine.end()) rest.push_back(c->name);
    std::mt19937 rng(17);
    int first = -1, firstSuit = -1;
    BidView firstView;
    for (int layout = 0; layout < 6; ++layout) {
        ExpertTable t;
        std::shuffle(rest.begin(), rest.end(), rng);
        std::vector<std::vector<CardPtr>> hands(4);
        for (int s = 0; s < 3; ++s)
            hands[size_t(s)] =
                test::Cs(std::vector<std::string>(rest.begin() + 9 * s, rest.begin() + 9 * (s + 1)));
        hands[3] = test::Cs(mine);
        t.Deal(hands);
        t.mgr->observers.OnBid(1, 0, false);
        t.mgr->observers.OnBid(2, 7, false);
        const BidView view = t.expert->ViewForBid(8, false, t.Seat(3));
        const BotBid bid = t.expert->ChooseBid(8, t.Seat(3));
        if (layout == 0) {
            firstView = view;
            first = bid.bet;
            firstSuit = bid.suit;
            EXPECT_EQ(view.bids, (std::array<int, 4>{DealRules::kNoBid, 0, 7, DealRules::kNoBid}));
            EXPECT_EQ(view.highestSeat, 2);
            EXPECT_EQ(bid.bet, 8) << "a strong hand bids over the seven";
        }
        EXPECT_TRUE(view.me == firstView.me && view.dealer == firstView.dealer &&
                    view.hand == firstView.hand && view.bids == firstView.bids &&
                    view.offered == firstView.offered && view.offer.minBet == firstView.offer.minBet &&
                    view.highestSeat == firstView.highestSeat)
            << layout;
        EXPECT_EQ(bid.bet, first) << layout;
        EXPECT_EQ(bid.suit, firstSuit) << layout;
    }
}

TEST(ExpertAtTheTable, PlaysTheSameWhateverTheUnseenCardsAre) {
    // Hearts are trumps. Seen by seat 3: its own hand, the bids, the counts of the discards and refills,
    // the dealer's pile and the first trick. Unseen: which of the other trumps each seat holds, and every
    // card discarded or refilled face down.
    std::vector<std::string> hidden = {"AH", "5H", "5D", "8H", "JH", "QH"};
    std::vector<std::string> plain = {"2C", "3C",  "4C", "6S", "7S", "8S",
                                      "9C", "10S", "JC", "QS", "KC", "4S"};
    std::mt19937 rng(23);
    PlayView firstView;
    int firstRank = -2;
    for (int layout = 0; layout < 8; ++layout) {
        ExpertTable t;
        BaseGameController::BetSuit = Suit::Heart;
        std::shuffle(hidden.begin(), hidden.end(), rng);
        std::shuffle(plain.begin(), plain.end(), rng);
        auto give = [&](int seat, const std::vector<std::string>& names) { t.Give(seat, test::Cs(names)); };
        auto discard = [&](int seat, const std::vector<std::string>& names) {
            t.mgr->observers.OnDiscard(seat, test::Cs(names), {});
        };
        auto refill = [&](int seat, const std::vector<std::string>& names) {
            give(seat, names);
            t.mgr->observers.OnRefill(seat, test::Cs(names));
        };
        t.mgr->Chip = 0;
        t.mgr->observers.OnDealer(0);
        for (int s : {1, 2, 3, 0})
            t.mgr->observers.OnBid(s, s == 2 ? 8 : 0, false);
        // Seat 1 keeps two trumps, seat 2 three, seat 3 its own four; then the refills, the dealer last.
        give(1, {"2H", hidden[0]});
        discard(1, {plain[0], plain[1], plain[2], plain[3], plain[4], plain[5], plain[6]});
        give(2, {"10H", hidden[1], hidden[2]});
        discard(2, {plain[7], plain[8], plain[9], plain[10], plain[11], plain[0]});
        give(3, {"KH", "9H", "6H", "4H"});
        discard(3, {"2S", "3S", "5S", "9S", "AS"});
        // How many of the other three hidden trumps each refill brought differs too.
        const int toSeat1 = layout % 3, toSeat2 = (layout / 3) % 2;
        std::vector<std::string> rest(hidden.begin() + 3, hidden.end());
        std::vector<std::string> r1(rest.begin(), rest.begin() + toSeat1);
        std::vector<std::string> r2(rest.begin() + toSeat1, rest.begin() + toSeat1 + toSeat2);
        std::vector<std::string> dealerSix = {"3H"};
        dealerSix.insert(dealerSix.end(), rest.begin() + toSeat1 + toSeat2, rest.end());
        for (const char* p : {"7C", "8C", "9S", "5C"})
            if (r1.size() < 4) r1.push_back(p);
        for (const char* p : {"10C", "JS", "6C"})
            if (r2.size() < 3) r2.push_back(p);
        for (const char* p : {"KD", "QD", "JD", "9D", "8D"})
            if (dealerSix.size() < 6) dealerSix.push_back(p);
        refill(1, r1);
        refill(2, r2);
        refill(3, {"7H", "KS"});
        give(0, dealerSix);
        t.mgr->observers.OnDealerFill(0, test::Cs(dealerSix), test::Cs({"QC"}));
        BaseGameController::HighestBetPlayer = t.Seat(2);
        t.Seat(2)->Bet = 8;
        // Trick 0: seat 2 leads the ten, seat 3 takes it with the king; seat 0 and seat 1 follow low.
        t.mgr->TurnCounter = 0;
        t.mgr->PrevTurnPlayerIndex = 2;
        for (auto [seat, name] :
             std::vector<std::pair<int, std::string>>{{2, "10H"}, {3, "KH"}, {0, "3H"}, {1, "2H"}}) {
            CardVisibility* place = t.Seat(seat)->Hand->GetCardObjectFromName(name);
            ASSERT_NE(place, nullptr) << name;
            t.Seat(seat)->BasePlayer::CardSelected(place, CardSkin::Default);
        }
        t.mgr->TurnCounter = 1;
        t.mgr->PrevTurnPlayerIndex = 3;

        const PlayView view = t.expert->ViewForPlay(t.Seat(3));
        CardVisibility* place = t.expert->ChooseCard(t.Seat(3), int(AILevel::Expert));
        ASSERT_NE(place, nullptr);
        const int rank = T::RankOf(place->card.get(), Suit::Heart);
        if (layout == 0) {
            firstView = view;
            firstRank = rank;
            EXPECT_EQ(view.kept, (std::array<int, 4>{-1, 2, 3, 4}));
            EXPECT_EQ(view.refill, (std::array<int, 4>{0, 4, 3, 2}));
            EXPECT_EQ(view.handCards, (std::array<int, 4>{5, 5, 5, 5}));
            EXPECT_EQ(view.points, (std::array<int, 2>{0, 2}))
                << "the king takes the ten; the two scores for seat 1";
            EXPECT_EQ(view.hand, Of({T::Nine, T::Six, T::Four, T::Seven}));
            EXPECT_EQ(view.dealerLeftBest, -1) << "the dealer left no trump";
            EXPECT_EQ(view.leader, 3);
        }
        EXPECT_TRUE(SameView(view, firstView)) << "layout " << layout;
        EXPECT_EQ(rank, firstRank) << "layout " << layout;
    }
}

}  // namespace
}  // namespace rv
