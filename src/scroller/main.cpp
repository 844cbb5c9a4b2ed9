// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The koble developers
#include <iostream>

#include "program.h"

int main() { return scroller::RunScrollerProgram(std::cerr); }
