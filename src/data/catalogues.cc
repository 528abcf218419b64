// Placeholder until the catalogues are filled.
#include "data/catalogues.h"

namespace grodlin {

const Catalogue contractGoods{};
const Catalogue holdGoods{};
std::string_view rankedOpponentName(int) { return {}; }

}  // namespace grodlin
