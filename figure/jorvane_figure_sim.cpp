// jorvane-figure-sim: engraves one canned figure on the simulated machine,
// in-process and in virtual time, and leaves the picture of what the machine
// engraved: an SVG drawing of the working range and an HP-GL plot.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FigureRunner.h"
#include "SimBus.h"
#include "ToolPathPicture.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        printf("usage: %s %s%s\n", "jorvane-figure-sim", Figure_Usage(), " [--svg FILE] [--hpgl FILE] [--surface LEVEL]");
        return 0;
    }
    FigureRequest request;
    std::string error, svg, hpgl, surface_text;
    // The number of rows has to match the 3 passed to the parser below. A string stays empty when
    // its option is not given, which later means no such file, or the default surface.
    const ExtraOption extra[] = {{"--svg", &svg}, {"--hpgl", &hpgl}, {"--surface", &surface_text}};
    int surface = sim::ToolPathPicture::kTravelLevel;
    bool parsed = Parse_Figure_Request(argc, argv, 1, request, error, extra, 3);
    if (parsed && !surface_text.empty()) {
        char* end = nullptr;
        const long level = std::strtol(surface_text.c_str(), &end, 10);
        // No errno check is needed: on overflow strtol returns the largest or smallest long, which
        // the range test refuses.
        parsed = *end == '\0' && level >= 0 && level <= 2999;
        if (!parsed) error = "option --surface wants a Z level from 0 to 2999, not \"" + surface_text + "\"";
        surface = static_cast<int>(level);
    }
    if (!parsed) {
        fprintf(stderr,
                "jorvane-figure-sim: %s\nusage: jorvane-figure-sim %s [--svg FILE] [--hpgl FILE] [--surface LEVEL]\n",
                error.c_str(), Figure_Usage());
        return FIGURE_EXIT_USAGE;
    }

    sim::SimBus bus;
    // The bus has to be in place before Run_Figure starts using the port, and is taken out again
    // before it goes out of scope. Its machine can still be read afterwards for the picture.
    sim::SimBus::install(&bus);
    // The status is kept, not acted on at once, so a figure that a fault cut short still leaves a
    // picture of how far it got.
    const int status = Run_Figure(request, "jorvane-figure-sim", stderr);
    sim::SimBus::install(nullptr);

    const sim::ToolPathPicture picture(bus.machine().tool_path(), surface);
    const std::string title = std::string(request.name()) + ": what the machine engraved";
    if (!svg.empty() && !picture.save_svg(svg, title, request.describe())) {
        fprintf(stderr, "jorvane-figure-sim: could not write the picture to %s; check the folder exists and is writable\n",
                svg.c_str());
        // A file that cannot be written replaces the figure's own status, and a failed SVG also
        // means that the plot is not attempted.
        return FIGURE_EXIT_USAGE;
    }
    if (!hpgl.empty() && !picture.save_hpgl(hpgl)) {
        fprintf(stderr, "jorvane-figure-sim: could not write the plot to %s; check the folder exists and is writable\n",
                hpgl.c_str());
        return FIGURE_EXIT_USAGE;
    }
    return status;
}
