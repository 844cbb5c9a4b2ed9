/*
 * Passes standard error for messages and returns the program's exit status.
 */
#include <iostream>

#include "program.h"

int main() { return scroller::RunScrollerProgram(std::cerr); }
