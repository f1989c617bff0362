/*
 * Scales one draw from the generator to 0..n - 1 for positive n.
 */
#include "common/random.h"

#include <cmath>

namespace sv {

int RandomBelow(Random& random, int n) {
  static constexpr float kInverse = 1.0f / 32767.0f;
  const int r = random.Next();
  const double product = static_cast<double>(r) * static_cast<double>(kInverse) * static_cast<double>(n);
  int result = static_cast<int>(std::floor(product));
  // r = 32767 gives just under n, so 9 for n = 10; n = 0 ends as -1 here.
  if (result >= n) result = n - 1;
  return result;
}

}  // namespace sv
