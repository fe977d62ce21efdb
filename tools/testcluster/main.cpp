#include <cstdio>

int main() {
  std::fputs("tessary-testcluster: not built yet\n", stderr);
  return 1;
}
