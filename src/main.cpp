/*
 * Starts the command line, handing it the function that runs the terminal interface.
 */
#include "cli/entry.h"
#include "tui/run.h"

int main(int argc, char** argv) { return tessary::cli::Main(argc, argv, tessary::tui::RunWithContext); }
