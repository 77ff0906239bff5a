// What the bots read of the table, as plain data: every hand and every played pile place by place, the
// drop-outs, the deal's dealer, bidder and trump suit, and the trick being played; and, when a seat bids,
// its own hand and dealer status. The offline scene gathers it from its seats when a bot decides, and the
// rules-only game runner keeps its table in this form, so the same bot decisions serve both. The spans
// point into their provider's storage and hold for one decision. Pure: any thread.
#pragma once

#include <array>
#include <span>

#include "core/Card.h"
#include "core/DealRules.h"

namespace rv {

struct TableView {
    // One card or none per place, in place order.
    using Places = std::span<const Card* const>;

    Suit trump = Suit::Heart;
    int dealer = -1;
    int bidder = -1;  // the seat that holds the bid; -1 before there is one
    int bid = 0;
    bool doublePenalty = false;
    int trick = 0;   // the trick being played, from 0
    int leader = 0;  // the seat that led it
    std::array<Places, DealRules::kSeats> hands{};
    // Trick k at place k of every seat's pile.
    std::array<Places, DealRules::kSeats> played{};
    std::array<bool, DealRules::kSeats> out{};  // dropped out of the deal

    // The card a seat played in trick `k`, or none.
    const Card* PlayedIn(int seat, int k) const {
        const Places pile = played[size_t(seat)];
        return k >= 0 && size_t(k) < pile.size() ? pile[size_t(k)] : nullptr;
    }
    // The card a seat played in the trick being played, or none.
    const Card* InTrick(int seat) const { return PlayedIn(seat, trick); }
};

// What a seat reads when it bids, and when it names trumps once it holds the bid.
struct BidSeat {
    int seat = 0;
    int dealer = 0;  // the deal's dealer
    bool isDealer = false;
    TableView::Places hand;
    int bet = DealRules::kNoBid;  // its own bid, once made
    bool doublePenalty = false;
};

}  // namespace rv
