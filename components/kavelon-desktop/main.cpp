/*
 * Copies the argument array, program name included, into strings and returns run_main's result as
 * the exit status.
 */
#include <string>
#include <vector>

#include "kavelon_desktop/entry.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    return kavelon_desktop::run_main(args);
}
