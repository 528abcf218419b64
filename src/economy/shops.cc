// The grodler contract shop and the finishing hold shop. Both run one shop procedure, driven by a
// table of what differs between them: texts, colours, the order of a few steps and the layout of
// the listing. All money moves in the pocket; the locker is never touched.
#include <array>
#include <string>

#include "base/text.h"
#include "economy/economy.h"

namespace grodlin {
namespace {

// A text and its colour; an empty text is not written.
struct Piece {
  int colour = 0;
  std::string_view text;
};

struct Shop {
  Catalogue Game::*catalogue;
  int16_t ManagerRecord::*owned;
  // The menu.
  std::string_view refusal;  // to a pocket under one dollar
  std::string_view parting;
  bool clearBeforeMoneyCheck;
  std::string_view title;
  std::array<std::string_view, 4> labels;  // of B, S, L and Q
  // The listing: the title, the column header, and the blanks of a row.
  std::string_view listTitle;
  std::string_view header;
  int lead;
  int numberGap;
  int priceGap;
  // Buying.
  Piece prompt;
  Piece promptEnd;
  std::string_view aborted;  // to a number below 1; empty leaves without a word
  bool newLineAfterClear;
  std::string_view offerMiddle;
  std::string_view buyQuestion;
  Piece tooDear;
  std::string_view bought;
  // Selling.
  std::string_view sellIntro;
  int sellNameColour;
  std::string_view sellEnd;  // after the amount; empty ends the line with the amount
  QuestionColours sellColours;
  Piece sold;
};

constexpr Shop contractShopTable{
    .catalogue = &Game::contractCatalogue,
    .owned = &ManagerRecord::contractIndex,
    .refusal = "Sorry, but only Managers with money are allowed in the Grodler shop.",
    .parting = "Take off eh?",
    .clearBeforeMoneyCheck = true,
    .title = "Grodler's contract Shop",
    .labels = {" Buy Contract", " Sell Contract", " List Grodlers", " Quit"},
    .listTitle = "Grodler Contracts Shop ",
    .header = " Grodler# Strength      Price           Grodler's Name",
    .lead = 1,
    .numberGap = 7,
    .priceGap = 10,
    .prompt = {11, "Enter number of grodler's contract you wish to buy:  "},
    .promptEnd = {},
    .aborted = "Aborted",
    .newLineAfterClear = true,
    .offerMiddle = "'s contract costs $",
    .buyQuestion = "Do you wish to purchase it? ",
    .tooDear = {14, "No Sale!!  That price is over your savings!"},
    .bought = "Grodler's contract bought.",
    .sellIntro = "You can sell the contract for ",
    .sellNameColour = 11,
    .sellEnd = "",
    .sellColours = {3, 11, 9, 11, 15},
    .sold = {14, "Grodler's contract Sold."},
};

constexpr Shop holdShopTable{
    .catalogue = &Game::holdCatalogue,
    .owned = &ManagerRecord::holdIndex,
    .refusal = "Sorry, but only Managers with money are allowed in the Holds shop.",
    .parting = "Get a life!",
    .clearBeforeMoneyCheck = false,
    .title = "Finishing Hold Shop",
    .labels = {" Buy Finishing Hold", " Sell Finishing Hold", " List Finishing  Holds", " Quit"},
    .listTitle = "Finishing Holds Shop",
    .header = " Hold #      Strength      Price           Name",
    .lead = 2,
    .numberGap = 10,
    .priceGap = 9,
    .prompt = {11, "Enter number of finishing hold you want your Grodlers to use"},
    .promptEnd = {15, ":  "},
    .aborted = "",
    .newLineAfterClear = false,
    .offerMiddle = " costs $",
    .buyQuestion = "Do you wish to buy it? ",
    .tooDear = {11, "That price is over your savings!"},
    .bought = "Finishing Hold bought.",
    .sellIntro = "You can sell your ",
    .sellNameColour = 9,
    .sellEnd = ".",
    .sellColours = {11, 3, 14, 3, 14},
    .sold = {3, "Finishing Hold Sold."},
};


void write(Console& c, const Piece& piece) {
  if (!piece.text.empty()) writeText(c, piece.colour, piece.text);
}

std::string rightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string listingRow(const Shop& s, int k, const CatalogueEntry& entry) {
  return blanks(s.lead) + rightAligned(intToText(static_cast<int16_t>(k)), 3) + blanks(s.numberGap) +
         rightAligned(intToText(entry.strength), 3) + blanks(4) +
         rightAligned(moneyWithThousands(entry.price), 12) + blanks(s.priceGap) + std::string(entry.name);
}

// The entry a manager owns; an index outside the goods counts as the starting entry.
int ownedEntry(const Game& g, const Shop& s) {
  int k = g.currentManager.*s.owned;
  return (k < firstGoods || k > lastGoods) ? firstGoods : k;
}

void list(Game& g, const Shop& s) {
  Console& c = g.console;
  clearScreen(c);
  writeText(c, 11, blanks(31) + "--->");
  writeText(c, 14, " Grodlin ");
  writeLine(c, 11, "<---");
  writeCentredLine(c, 9, s.listTitle);
  newLine(c);
  writeLine(c, 12, s.header);
  writeLine(c, 14, std::string(76, '='));
  for (int k = firstGoods; k <= lastGoods; ++k) writeLine(c, 11, listingRow(s, k, (g.*s.catalogue)[k]));
}

// The entry number to buy, asked again while it is above the goods.
int16_t askEntryNumber(Game& g, const Shop& s) {
  Console& c = g.console;
  int16_t n = 0;
  do {
    newLine(c);
    writeText(c, 3, "You currently have ");
    writeText(c, 11, moneyText(g.currentManager.pocketMoney));
    writeLine(c, 3, " dollars available.");
    newLine(c);
    write(c, s.prompt);
    write(c, s.promptEnd);
    n = textToInt(readLine(c, 2));
  } while (n > lastGoods);
  return n;
}

void showOffer(Console& c, const Shop& s, const CatalogueEntry& entry) {
  clearScreen(c);
  if (s.newLineAfterClear) newLine(c);
  writeText(c, 3, "A ");
  writeText(c, 9, entry.name);
  writeText(c, 3, s.offerMiddle);
  writeText(c, 11, moneyText(entry.price));
  writeLine(c, 3, ".");
  newLine(c);
}

// The offer and its confirmation; true when the caller says yes.
bool confirmPurchase(Console& c, const Shop& s, const CatalogueEntry& entry) {
  showOffer(c, s, entry);
  if (!askYesOrNo(c, s.buyQuestion, confirmationColours)) {
    writeLine(c, 11, "Aborted.");
    return false;
  }
  writeLine(c, 14, "Yes");
  newLine(c);
  return true;
}

void buy(Game& g, const Shop& s) {
  list(g, s);
  int16_t n = askEntryNumber(g, s);
  if (n < firstGoods) {
    if (!s.aborted.empty()) writeLine(g.console, 11, s.aborted);
    return;
  }
  const CatalogueEntry& entry = (g.*s.catalogue)[n];
  if (!confirmPurchase(g.console, s, entry)) return;
  if (entry.price > g.currentManager.pocketMoney) {
    writeLine(g.console, s.tooDear.colour, s.tooDear.text);
    return;
  }
  writeLine(g.console, 14, s.bought);
  g.currentManager.*s.owned = n;
  g.currentManager.pocketMoney -= entry.price;
}

void showResaleOffer(Console& c, const Shop& s, const CatalogueEntry& entry, double resalePrice) {
  writeText(c, 3, s.sellIntro);
  writeText(c, s.sellNameColour, entry.name);
  writeText(c, 3, " for $");
  if (s.sellEnd.empty()) {
    writeLine(c, 11, moneyText(resalePrice));
  } else {
    writeText(c, 11, moneyText(resalePrice));
    writeLine(c, 3, s.sellEnd);
  }
  newLine(c);
}

// Selling pays half the price of the entry owned and gives the starting entry back.
void sell(Game& g, const Shop& s) {
  Console& c = g.console;
  clearScreen(c);
  const CatalogueEntry& entry = (g.*s.catalogue)[ownedEntry(g, s)];
  double resalePrice = entry.price / 2;
  showResaleOffer(c, s, entry, resalePrice);
  if (!askYesOrNo(c, "Do you wish to do so?", s.sellColours)) {
    writeLine(c, 11, "Aborted.");
    return;
  }
  writeLine(c, 14, "Yes");
  newLine(c);
  writeLine(c, s.sold.colour, s.sold.text);
  g.currentManager.pocketMoney += resalePrice;
  g.currentManager.*s.owned = firstGoods;
}

void showOptions(Console& c, const Shop& s) {
  writeLine(c, 11, s.title);
  newLine(c);
  writeLine(c, 11, "Options: ");
  constexpr std::string_view keys[] = {"B", "S", "L", "Q"};
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    writeText(c, 11, " [");
    writeText(c, 9, keys[i]);
    writeText(c, 11, "]");
    writeLine(c, 3, s.labels[i]);
  }
}

// The shop's menu, behind the money check; false when the caller is sent away.
bool showShopMenu(Game& g, const Shop& s) {
  Console& c = g.console;
  if (s.clearBeforeMoneyCheck) clearScreen(c);
  if (g.currentManager.pocketMoney < 1) {
    newLine(c);
    writeLine(c, 11, s.refusal);
    newLine(c);
    writeLine(c, 3, s.parting);
    pressAnyKey(c);
    return false;
  }
  if (!s.clearBeforeMoneyCheck) clearScreen(c);
  showOptions(c, s);
  return true;
}

char askChoice(Console& c) {
  newLine(c);
  writeText(c, 3, "Which ");
  writeText(c, 9, "(");
  writeText(c, 11, "B,L,S,Q,?");
  writeText(c, 9, ")");
  writeText(c, 14, " : ");
  return pickKey(c, "BQLS?");
}

void act(Game& g, const Shop& s, char choice) {
  if (choice != 'B' && choice != 'S' && choice != 'L') return;
  writeLine(g.console, 14, std::string(1, choice));
  newLine(g.console);
  if (choice == 'B') buy(g, s);
  if (choice == 'S') sell(g, s);
  if (choice == 'L') list(g, s);
}

// The money check runs only when the menu is shown: on entering and after "?".
void runShop(Game& g, const Shop& s) {
  char choice = '?';
  do {
    newLine(g.console);
    if (choice == '?' && !showShopMenu(g, s)) return;
    choice = askChoice(g.console);
    act(g, s, choice);
  } while (choice != 'Q');
  writeLine(g.console, 14, "Q");
  newLine(g.console);
}

}  // namespace

void contractShop(Game& g) { runShop(g, contractShopTable); }
void holdShop(Game& g) { runShop(g, holdShopTable); }
void listContracts(Game& g) { list(g, contractShopTable); }
void listHolds(Game& g) { list(g, holdShopTable); }
void buyContract(Game& g) { buy(g, contractShopTable); }
void buyHold(Game& g) { buy(g, holdShopTable); }
void sellContract(Game& g) { sell(g, contractShopTable); }
void sellHold(Game& g) { sell(g, holdShopTable); }

}  // namespace grodlin
