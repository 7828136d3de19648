/*
 * Hands the command line to runTests, which ends the process itself.
 */
#include "run/run.h"

int main(int argc, char** argv) {
    runTests(argc, argv);
}
