/*
 * Runs the contract shop and the hold shop on typed keys and checks the pocket, the entry owned,
 * the keys used up and the text shown. One table fills both catalogues, and the two big case lists
 * go through a shared runner that builds a new scenario per case, so money and output from one
 * case cannot reach the next. The other tests look at the menu, the clearing of the screen, the
 * two listings, the colours of the sale question and an index outside the goods, partly by calling
 * the listing and selling procedures directly. A shop visit that ends by returning gives -1 from
 * run.
 */
#include <gtest/gtest.h>

#include <string>

#include "economy/economy.h"
#include "support/harness.h"

namespace grodlin::testing {
namespace {

// The goods of both shops as the game sells them, and a named entry 16 that must never show.
void fillCatalogues(Game& g) {
  // One row serves entry k of both shops: the names and prices differ, the strength is shared.
  struct Goods { const char* contract; const char* hold; double contractPrice; double holdPrice; int16_t strength; };
  static const Goods goods[] = {
      {"Joe Geek", "Face Slap", 0, 0, 1},
      {"The Axman", "Karate Chop", 100, 200, 2},
      {"Mike the Mauler", "Flying Drop Kick", 200, 400, 3},
      {"Willy the Wuss", "Flying Elbow Smash", 400, 800, 4},
      {"The Masked Mangler", "Head Butt", 800, 1000, 5},
      {"The Russian Disaster", "Drop Kick from Top Rope", 2000, 2000, 6},
      {"The Street Warrior", "Brain Buster", 4000, 4000, 8},
      {"Karate Kid Kimono", "Figure 4 Leglock", 8000, 8000, 9},
      {"Billy Bonebreaker", "Gorilla Slam", 20000, 20000, 11},
      {"Freight Train Fred", "Flying Double Ax Handle", 40000, 40000, 12},
      {"Ravishing Ron", "Pile Driver", 80000, 80000, 13},
      {"King Kong Ken", "DDT", 200000, 200000, 15},
      {"Paul Toebunyan", "Sleeper hold", 400000, 400000, 16},
      {"Hillbilly Jake", "Claw hold", 800000, 800000, 17},
      {"Man Mountain Zarn", "Spinning Neck Breaker", 2000000, 2000000, 20},
  };
  // Entries count from 1, as the callers type them, while the table counts from 0: entry 7 is
  // goods[6], The Street Warrior and the Brain Buster. Entry 0 is left as the scenario made it.
  for (int k = 1; k <= 15; ++k) {
    const Goods& e = goods[k - 1];
    g.contractCatalogue[k] = {e.contract, e.contractPrice, e.strength};
    g.holdCatalogue[k] = {e.hold, e.holdPrice, e.strength};
  }
  // At a price of 2 this entry is within reach of the 500 dollar pocket used when 16 is typed, so
  // a shop that accepted 16 would show it in the money and in the index, not just in the text.
  g.contractCatalogue[16] = {"Slot Sixteen", 2, 7};
  g.holdCatalogue[16] = {"Slot Sixteen", 2, 7};
}

// Counts how often part occurs. The search moves on by one character after a hit, so overlapping
// hits would count separately.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One visit to a shop: pocket and owned are set before it, keys are typed during it, and the After
// fields are what the manager must hold once it is over. The field what names the case in a
// failure message.
struct ShopCase {
  const char* what;
  double pocket;
  int16_t owned;
  const char* keys;
  double pocketAfter;
  int16_t ownedAfter;
  const char* shown;     // a text the caller must see
  const char* notShown;  // a text the caller must not see (empty for none)
};

using ShopProcedure = void (*)(Game&);

// The scenario s exists before the constructor's body runs, so the catalogues are filled before a
// test starts. Tests that need more than one scenario fill their own where the goods matter.
class ShopTest : public ::testing::Test {
 protected:
  ShopTest() { fillCatalogues(s.game); }

  // Sets the pocket, types the keys and runs the shop to its end. The output stays in s for the
  // test to read, and the index owned is whatever the scenario starts with.
  int visit(ShopProcedure shop, double pocket, std::string_view keys) {
    s.game.currentManager.pocketMoney = pocket;
    s.type(keys);
    return s.run([&] { shop(s.game); });
  }

  // The pointer to member picks the index to set and check, contractIndex or holdIndex, so one
  // runner serves both shops.
  void runCases(ShopProcedure shop, int16_t ManagerRecord::*owned, const std::vector<ShopCase>& cases) {
    for (const ShopCase& c : cases) {
      SCOPED_TRACE(c.what);
      Scenario fresh;
      fillCatalogues(fresh.game);
      fresh.game.currentManager.*owned = c.owned;
      fresh.game.currentManager.pocketMoney = c.pocket;
      fresh.type(c.keys);
      EXPECT_EQ(fresh.run([&] { shop(fresh.game); }), -1);
      // Together with the -1 above, this pins the number of questions: a shop that asks less
      // leaves keys behind, and one that asks more runs out of them and does not return normally.
      EXPECT_EQ(fresh.line.keys, "") << "keys left over";
      EXPECT_DOUBLE_EQ(fresh.game.currentManager.pocketMoney, c.pocketAfter);
      EXPECT_EQ(fresh.game.currentManager.*owned, c.ownedAfter);
      EXPECT_NE(fresh.text().find(c.shown), std::string::npos) << fresh.text();
      // An empty text is found at position 0 of whatever was shown, so the check below would fail
      // for the cases that forbid nothing; they are skipped by their first character.
      if (*c.notShown) {
        EXPECT_EQ(fresh.text().find(c.notShown), std::string::npos) << fresh.text();
      }
    }
  }

  Scenario s;
};

// Half the price comes back on a sale and the index returns to 1. Entry 7 costs 4000, so a pocket
// of 10 becomes 2010. Selling entry 5 and buying it back takes 500 + 400 - 800 = 100. The price is
// compared with the pocket after the caller has said yes, not at the offer. "Aborted" without a
// full stop belongs to the number prompt, "Aborted." to a refused question, and the case for 0
// tells them apart.
TEST_F(ShopTest, ContractShopBuysSellsAndRefuses) {
  runCases(contractShop, &ManagerRecord::contractIndex, {
      {"a pocket of exactly 1 passes", 1, 1, "Q", 1, 1, "Grodler's contract Shop", "Sorry"},
      {"a pocket of 0.99 is refused", 0.99, 1, " ",  0.99, 1,
       "\nSorry, but only Managers with money are allowed in the Grodler shop.\n\nTake off eh?\n", "Options"},
      {"a price equal to the pocket", 100, 1, "B2\rYQ", 0, 2,
       "You currently have 100 dollars available.\n\nEnter number of grodler's contract you wish to buy:  2\n",
       "No Sale"},
      {"the offer and its confirmation", 100, 1, "B2\rYQ", 0, 2,
       "\nA The Axman's contract costs $100.\n\nDo you wish to purchase it? (Y or N): Yes\n\nGrodler's contract bought.\n",
       ""},
      {"buying the entry owned charges again", 300, 3, "B3\rYQ", 100, 3, "Grodler's contract bought.", ""},
      {"a price over the pocket", 1999999, 4, "B15\rYQ", 1999999, 4,
       "Man Mountain Zarn's contract costs $2000000.\n\nDo you wish to purchase it? (Y or N): Yes\n\n"
       "No Sale!!  That price is over your savings!\n", "bought"},
      {"16 and 99 ask again", 500, 1, "B16\r99\r3\rYQ", 300, 3, "buy:  99\n\nYou currently have 500", ""},
      {"0 aborts", 500, 1, "B0\rQ", 500, 1, "buy:  0\nAborted\n", "Aborted."},
      {"a negative number aborts", 500, 1, "B-5\rQ", 500, 1, "buy:  -5\nAborted\n", ""},
      {"an empty answer aborts", 500, 1, "B\rQ", 500, 1, "buy:  \nAborted\n", ""},
      {"no at the offer", 500, 1, "B2\rNQ", 500, 1, "(Y or N): Aborted.\n", "bought"},
      {"selling pays half the price", 10, 7, "SYQ", 2010, 1,
       "You can sell the contract for The Street Warrior for $2000\n\nDo you wish to do so?(Y or N): Yes\n\n"
       "Grodler's contract Sold.\n", ""},
      {"selling entry 1 pays nothing", 10, 1, "SYQ", 10, 1, "for Joe Geek for $0\n", ""},
      {"no at the sale", 10, 7, "SNQ", 10, 7, "(Y or N): Aborted.\n", "Sold"},
      {"selling then buying back costs half", 500, 5, "SYB5\rYQ", 100, 5, "Grodler's contract bought.", ""},
  });
}

// Follows the contract cases where the shops agree and pins where they differ: 0 at the number
// prompt goes back to the choice without "Aborted", and a price too high is refused without "No
// Sale!!". Hold 3 costs 400 where contract 3 costs 200, so the same keys leave 100 here and 300
// there.
TEST_F(ShopTest, HoldShopBuysSellsAndRefuses) {
  runCases(holdShop, &ManagerRecord::holdIndex, {
      {"a pocket of exactly 1 passes", 1, 1, "Q", 1, 1, "Finishing Hold Shop", "Sorry"},
      {"a pocket of 0.99 is refused", 0.99, 1, " ", 0.99, 1,
       "\nSorry, but only Managers with money are allowed in the Holds shop.\n\nGet a life!\n", "Options"},
      {"a price equal to the pocket", 200, 1, "B2\rYQ", 0, 2,
       "You currently have 200 dollars available.\n\n"
       "Enter number of finishing hold you want your Grodlers to use:  2\n", "over your savings"},
      {"the offer and its confirmation", 200, 1, "B2\rYQ", 0, 2,
       "A Karate Chop costs $200.\n\nDo you wish to buy it? (Y or N): Yes\n\nFinishing Hold bought.\n", ""},
      {"a price over the pocket", 999, 1, "B5\rYQ", 999, 1,
       "(Y or N): Yes\n\nThat price is over your savings!\n", "bought"},
      {"16 and 99 ask again", 500, 1, "B16\r99\r3\rYQ", 100, 3, "use:  99\n\nYou currently have 500", ""},
      {"0 leaves without a word", 500, 1, "B0\rQ", 500, 1, "use:  0\n\n\nWhich", "Aborted"},
      {"no at the offer", 500, 1, "B2\rNQ", 500, 1, "(Y or N): Aborted.\n", "bought"},
      {"selling pays half the price", 10, 15, "SYQ", 1000010, 1,
       "You can sell your Spinning Neck Breaker for $1000000.\n\nDo you wish to do so?(Y or N): Yes\n\n"
       "Finishing Hold Sold.\n", ""},
      {"selling entry 1 pays nothing", 10, 1, "SYQ", 10, 1, "Face Slap for $0.\n", ""},
  });
}

// Compares the whole output, so an extra blank line or a trailing space lost after "Options:"
// fails here even though the searches in the case lists would not notice.
TEST_F(ShopTest, MenuAndQuitAsTheCallerSeesThem) {
  EXPECT_EQ(visit(contractShop, 10, "Q"), -1);
  EXPECT_EQ(s.text(),
            "\nGrodler's contract Shop\n\nOptions: \n [B] Buy Contract\n [S] Sell Contract\n"
            " [L] List Grodlers\n [Q] Quit\n\nWhich (B,L,S,Q,?) : Q\n\n");
}

// The double space in "List Finishing  Holds" is part of the expected label.
TEST_F(ShopTest, HoldMenuLabels) {
  EXPECT_EQ(visit(holdShop, 10, "Q"), -1);
  EXPECT_NE(s.text().find(" [B] Buy Finishing Hold\n [S] Sell Finishing Hold\n"
                          " [L] List Finishing  Holds\n [Q] Quit\n"), std::string::npos);
}

// The contract shop clears the screen before the money check, the hold shop after it: a refused
// caller sees a cleared screen in the one and not in the other, a welcome one in both.
TEST_F(ShopTest, ScreenClearedBeforeOrAfterTheMoneyCheck) {
  // The field clears is the number of screen clears the line must have counted by the end of the
  // visit.
  struct Case { ShopProcedure shop; double pocket; const char* keys; int clears; };
  const Case cases[] = {
      {contractShop, 0, " ", 1},
      {holdShop, 0, " ", 0},
      {contractShop, 1, "Q", 1},
      {holdShop, 1, "Q", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shop == contractShop ? "contract" : "hold") + " shop, pocket " +
                 std::to_string(c.pocket));
    // The catalogues stay unfilled, since these visits end at the refusal or at Q without buying,
    // selling or listing.
    Scenario fresh;
    fresh.game.currentManager.pocketMoney = c.pocket;
    fresh.type(c.keys);
    EXPECT_EQ(fresh.run([&] { c.shop(fresh.game); }), -1);
    EXPECT_EQ(fresh.line.clears, c.clears);
  }
}

TEST_F(ShopTest, MoneyCheckOnlyWhenTheMenuIsShown) {
  // Buying down to nothing leaves the caller in the shop; he can still list until "?".
  EXPECT_EQ(visit(contractShop, 100, "B2\rYL? "), -1);
  const std::string text = s.text();
  // Contract 2 takes the whole 100, and the listing still works with 0 left. The one refusal comes
  // when "?" brings the menu back, and the last space answers its pause.
  EXPECT_EQ(count(text, "Sorry, but only Managers with money"), 1u);
  EXPECT_NE(text.find("Which (B,L,S,Q,?) : L\n"), std::string::npos);
  // No Q was echoed, so the visit ended through the refusal and not through the menu.
  EXPECT_EQ(text.find("Which (B,L,S,Q,?) : Q"), std::string::npos);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 0);
}

// The menu is shown once on entering and once for "?", which makes two titles. The "?" itself is
// not echoed after the prompt.
TEST_F(ShopTest, QuestionMarkShowsTheMenuAgain) {
  EXPECT_EQ(visit(holdShop, 10, "?Q"), -1);
  EXPECT_EQ(count(s.text(), "Finishing Hold Shop"), 2u);
  EXPECT_NE(s.text().find("Which (B,L,S,Q,?) : \n"), std::string::npos);
}

TEST_F(ShopTest, ContractListingColumns) {
  listContracts(s.game);
  const std::string text = s.text();
  EXPECT_NE(text.find("                               ---> Grodlin <---\n"), std::string::npos);
  EXPECT_NE(text.find("Grodler Contracts Shop \n\n"
                      " Grodler# Strength      Price           Grodler's Name\n" + std::string(76, '=') +
                      "\n   1         1               0          Joe Geek\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n  15        20       2,000,000          Man Mountain Zarn\n"), std::string::npos);
  EXPECT_NE(text.find("\n   9        11          20,000          Billy Bonebreaker\n"), std::string::npos);
  EXPECT_EQ(text.find("Slot Sixteen"), std::string::npos);
  // Counting starts at the rule of 76 signs: its own line end and one for each of the 15 goods
  // make 16, so a row for entry 16 or a line after the list would be noticed.
  EXPECT_EQ(count(text.substr(text.find(std::string(76, '='))), "\n"), 16u) << "15 rows after the rule";
}

// The columns stand a little differently from those of the contract list, so the rows are compared
// with their exact spacing.
TEST_F(ShopTest, HoldListingColumns) {
  listHolds(s.game);
  const std::string text = s.text();
  EXPECT_NE(text.find(" Hold #      Strength      Price           Name\n"), std::string::npos);
  EXPECT_NE(text.find("\n    5            5           1,000         Head Butt\n"), std::string::npos);
  EXPECT_NE(text.find("\n   15           20       2,000,000         Spinning Neck Breaker\n"), std::string::npos);
  EXPECT_EQ(text.find("Slot Sixteen"), std::string::npos);
}

// Builds the bytes expected for one piece of text: the colour change, then the text. Pieces joined
// with + must follow each other in the output with nothing in between.
std::string coloured(int colour, std::string_view text) {
  return colourSequence(Colours{0, colour, false}) + std::string(text);
}

// The sale question is the one place where the two shops' colours differ piece by piece.
TEST_F(ShopTest, SaleQuestionColours) {
  // The answer N brings the colour of "Aborted." into the comparison as well and leaves the goods
  // unsold. Colours have to be looked for in bytes(), as text() holds the plain text.
  s.type("N");
  EXPECT_EQ(s.run([&] { sellHold(s.game); }), -1);
  EXPECT_NE(s.bytes().find(coloured(11, "Do you wish to do so?") + coloured(3, "(") + coloured(14, "Y or N") +
                           coloured(3, ")") + coloured(14, ": ") + coloured(11, "Aborted.")),
            std::string::npos);
  Scenario contract;
  fillCatalogues(contract.game);
  contract.type("N");
  EXPECT_EQ(contract.run([&] { sellContract(contract.game); }), -1);
  EXPECT_NE(contract.bytes().find(coloured(3, "Do you wish to do so?") + coloured(11, "(") + coloured(9, "Y or N") +
                                  coloured(11, ")") + coloured(15, ": ") + coloured(11, "Aborted.")),
            std::string::npos);
}

// An index outside the goods (never on file, as reading treats it as 1) sells as the starting
// entry, so entry 16 can never be turned into money.
TEST_F(ShopTest, SellingAnIndexOutsideTheGoodsPaysNothing) {
  // The pocket is not set here and starts at 10. Entry 16 costs 2, so a sale at half its price
  // would leave 11; an unchanged 10 shows that entry 1, priced 0, was sold instead.
  s.game.currentManager.contractIndex = 16;
  s.type("Y");
  EXPECT_EQ(s.run([&] { sellContract(s.game); }), -1);
  EXPECT_EQ(s.game.currentManager.pocketMoney, 10);
  EXPECT_EQ(s.game.currentManager.contractIndex, 1);
  EXPECT_NE(s.text().find("for Joe Geek for $0"), std::string::npos);
}

}  // namespace
}  // namespace grodlin::testing
