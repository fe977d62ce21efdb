/*
 * Puts the constant command overview before the flag listing of root.
 */
#include "cli/usage.h"

namespace tessary::cli {

void PrintRootUsage(std::ostream& out, const FlagSet& root) {
  out << kRootUsage;
  root.PrintDefaultUsage(out);
}

}  // namespace tessary::cli
