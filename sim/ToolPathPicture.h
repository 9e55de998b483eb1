// A picture of what the simulated machine engraved: its tool path split into
// strokes cut below the workpiece surface and travel above it, written as an
// SVG drawing of the working range and as an HP-GL plot of the cut strokes.
#pragma once
#include <string>
#include <vector>

#include "Machine.h"

namespace sim {

class ToolPathPicture {
public:
    // The figures cut at Z 2999 and travel at Z 2900; Z grows downwards, so a
    // tool deeper than the travel level is in the work.
    static constexpr int kTravelLevel = 2900;
    // The working range the sheet shows.
    static constexpr int kMaxX = 11999;
    static constexpr int kMaxY = 15999;

    struct Point {
        int x, y;
        bool operator==(const Point&) const = default;
    };
    // Consecutive XY motion of one kind, from its first point to its last.
    struct Stroke {
        bool engraved;
        std::vector<Point> points;
    };

    // A segment counts as engraved when the tool is deeper than `surface`
    // (Z above it) at both of its ends.
    explicit ToolPathPicture(const std::vector<ToolPoint>& path, int surface = kTravelLevel);

    const std::vector<Stroke>& strokes() const { return strokes_; }
    // `title` in large type above the sheet, `caption` in a line below it.
    std::string svg(const std::string& title, const std::string& caption = "") const;
    // IN; SP1; PA; then PU to each cut stroke's start and PD through its points; PU; SP0;
    // A machine unit is 0.025 mm, the plotter unit, so coordinates go out unchanged.
    std::string hpgl() const;

    // Write the picture to a file; false when the file can't be written.
    bool save_svg(const std::string& file, const std::string& title, const std::string& caption = "") const;
    bool save_hpgl(const std::string& file) const;

private:
    int surface_;
    std::vector<Stroke> strokes_;
};

}  // namespace sim
