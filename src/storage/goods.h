// The fixed catalogues of grodler contracts and finishing holds as the league's records index
// them, and the names of the computer-ranked opponents: plain tables, for the game and the
// sysop's tool alike. Entries 1 to 15 are the goods; entry 16 is the ranked opponent's working
// slot, whose strengths each ranked bout sets to the chosen ranking.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace grodlin {

struct CatalogueEntry {
  std::string_view name;  // counted string of 30
  double price = 0;       // dollars
  int16_t strength = 0;
};

constexpr std::size_t catalogueNameCapacity = 30;

// Indexed 1 to 16; index 0 is unused.
using Catalogue = std::array<CatalogueEntry, 17>;

constexpr int rankedOpponentSlot = 16;
constexpr int firstGoods = 1;
constexpr int lastGoods = 15;

// The contract catalogue as loadCatalogues fills it: grodlers, entry 16 empty.
inline constexpr Catalogue contractGoods{{
    {},
    {"Joe Geek", 0, 1},
    {"The Axman", 100, 2},
    {"Mike the Mauler", 200, 3},
    {"Willy the Wuss", 400, 4},
    {"The Masked Mangler", 800, 5},
    {"The Russian Disaster", 2000, 6},
    {"The Street Warrior", 4000, 8},
    {"Karate Kid Kimono", 8000, 9},
    {"Billy Bonebreaker", 20000, 11},
    {"Freight Train Fred", 40000, 12},
    {"Ravishing Ron", 80000, 13},
    {"King Kong Ken", 200000, 15},
    {"Paul Toebunyan", 400000, 16},
    {"Hillbilly Jake", 800000, 17},
    {"Man Mountain Zarn", 2000000, 20},
    {"", 0, 0},
}};

// The hold catalogue as loadCatalogues fills it: finishing holds, entry 16 empty.
inline constexpr Catalogue holdGoods{{
    {},
    {"Face Slap", 0, 1},
    {"Karate Chop", 200, 2},
    {"Flying Drop Kick", 400, 3},
    {"Flying Elbow Smash", 800, 4},
    {"Head Butt", 1000, 5},
    {"Drop Kick from Top Rope", 2000, 7},
    {"Brain Buster", 4000, 8},
    {"Figure 4 Leglock", 8000, 9},
    {"Gorilla Slam", 20000, 11},
    {"Flying Double Ax Handle", 40000, 12},
    {"Pile Driver", 80000, 13},
    {"DDT", 200000, 15},
    {"Sleeper hold", 400000, 16},
    {"Claw hold", 800000, 17},
    {"Spinning Neck Breaker", 2000000, 20},
    {"", 0, 0},
}};

// The names of the computer-ranked opponents, by number 0 to 9.
inline constexpr std::array<std::string_view, 10> rankedOpponentNames{
    "Flying Frank Flintstone", "The Masked Avenger", "The Uptown Strangler", "The Ghetto Goon",
    "The Northwoods Nasty Boy", "The Computer Geek", "Jungle Jim Jones", "Pretty Boy Joe Pudwhistle",
    "Iron Monty Babb", "Big Jim Granite"};

}  // namespace grodlin
