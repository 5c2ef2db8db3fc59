/*
 * Hands the whole program to lib::run; main then returns 0.
 */
#include "src/lib/run.h"

int main() { lib::run(); }
