// solventia4: the show.
#include <cstdio>

int main() {
  std::printf("solventia 4: the show is not there yet.\n");
  return 1;
}
