// What the examples share: a check that ends the program with a message when a step fails.
#pragma once

#include <cstdio>
#include <cstdlib>

#define EXAMPLE_CHECK(condition)                                                              \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);      \
            std::exit(1);                                                                     \
        }                                                                                     \
    } while (0)
