// Placeholder until the 6-byte real is built.
#include "data/real6.h"

namespace grodlin {

Real6 toReal6(double) { return Real6{}; }
double fromReal6(const Real6&) { return 0; }

}  // namespace grodlin
