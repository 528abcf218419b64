// The catalogues as loaded at start-up, and the ranked opponents' names.
#include "data/catalogues.h"

#include <gtest/gtest.h>

#include <set>

#include "support/harness.h"

namespace grodlin {
namespace {

TEST(CataloguesTest, LoadFillsTheGoodsAndLeavesTheOpponentSlotEmpty) {
  testing::Scenario s;
  // One catalogue starts blank and the other with a leftover in slot 16, so loading must both fill
  // the goods and clear what was there.
  s.game.contractCatalogue = {};
  s.game.holdCatalogue[16] = {"Left over", 5, 9};
  loadCatalogues(s.game);
  const Catalogue& contracts = s.game.contractCatalogue;
  const Catalogue& holds = s.game.holdCatalogue;
  EXPECT_EQ(contracts[1].name, "Joe Geek");
  EXPECT_EQ(holds[1].name, "Face Slap");
  // The first and last goods cost and weigh the same in both tables, so one set of checks serves
  // for both.
  for (const Catalogue* c : {&contracts, &holds}) {
    EXPECT_EQ((*c)[1].price, 0);
    EXPECT_EQ((*c)[1].strength, 1);
    EXPECT_EQ((*c)[15].price, 2000000);
    EXPECT_EQ((*c)[15].strength, 20);
    EXPECT_EQ((*c)[rankedOpponentSlot].name, "");
    EXPECT_EQ((*c)[rankedOpponentSlot].price, 0);
    EXPECT_EQ((*c)[rankedOpponentSlot].strength, 0);
  }
  EXPECT_EQ(contracts[15].name, "Man Mountain Zarn");
  EXPECT_EQ(holds[15].name, "Spinning Neck Breaker");
}

TEST(CataloguesTest, TheTwoTablesDifferWhereTheyShould) {
  for (int k = firstGoods; k <= lastGoods; ++k) {
    bool priceDiffers = k >= 2 && k <= 5;  // 100, 200, 400, 800 against 200, 400, 800, 1,000
    EXPECT_EQ(contractGoods[k].price != holdGoods[k].price, priceDiffers) << k;
    // Only goods 6 differ in strength; everywhere else the tables must agree.
    EXPECT_EQ(contractGoods[k].strength != holdGoods[k].strength, k == 6) << k;
    // The first goods have none before them to compare with. From the second on, each contract
    // must cost strictly more than the last.
    if (k > firstGoods) {
      EXPECT_GT(contractGoods[k].price, contractGoods[k - 1].price) << k;
    }
  }
  EXPECT_EQ(holdGoods[12].name, "DDT");
  EXPECT_EQ(holdGoods[13].name, "Sleeper hold");
  EXPECT_EQ(holdGoods[14].name, "Claw hold");
}

TEST(CataloguesTest, RankedOpponentNamesByNumber) {
  EXPECT_EQ(rankedOpponentName(0), "Flying Frank Flintstone");
  EXPECT_EQ(rankedOpponentName(7), "Pretty Boy Joe Pudwhistle");
  EXPECT_EQ(rankedOpponentName(9), "Big Jim Granite");
  std::set<std::string_view> names;
  // A set drops duplicates, so a size of ten proves that the ten names all differ.
  for (int n = 0; n <= 9; ++n) names.insert(rankedOpponentName(n));
  EXPECT_EQ(names.size(), 10u);
  // Numbers just outside 0 to 9, and one far outside, give an empty name.
  for (int n : {-1, 10, 25}) EXPECT_EQ(rankedOpponentName(n), "") << n;
}

}  // namespace
}  // namespace grodlin
