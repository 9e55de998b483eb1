// jorvane-figure: engraves one canned figure on the machine at the PC's first
// serial port. The driver writes a line end to standard output for every
// frame it sends; progress and errors go to standard error.
#include <cstdio>
#include <string>

#include "FigureRunner.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        printf("usage: %s %s%s\n", "jorvane-figure", Figure_Usage(), "");
        return 0;
    }
    FigureRequest request;
    std::string error;
    if (!Parse_Figure_Request(argc, argv, 1, request, error)) {
        fprintf(stderr, "jorvane-figure: %s\nusage: jorvane-figure %s\n", error.c_str(), Figure_Usage());
        return FIGURE_EXIT_USAGE;
    }
    return Run_Figure(request, "jorvane-figure", stderr);
}
