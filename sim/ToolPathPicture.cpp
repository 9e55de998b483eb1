/*
 * Splits a tool path into runs of XY motion, cutting or travelling, and renders them as text. The
 * constructor does the sorting once; svg() and hpgl() only read the stored strokes, so they can be
 * called repeatedly and in either order. The SVG shifts the coordinates by the margins and flips Y
 * through sheet_x() and sheet_y(), while the HP-GL takes them as they are. The two save methods
 * build the whole text in memory before the file is opened.
 */
#include "ToolPathPicture.h"

#include <fstream>
#include <sstream>

namespace sim {

namespace {

// The sheet is drawn in machine units: room around it for the axis labels
// and the title, the whole scaled to a width that shows the letters clearly.
constexpr int kLeft = 2100, kRight = 600, kTop = 1700, kBottom = 2300;
// With its margins the sheet is 14699 units wide, so a unit is about 0.049 pixel: the 380-unit
// font comes out near 19 pixels and a 70-unit cut line near 3.4.
constexpr int kPictureWidth = 720;  // pixels
constexpr int kTick = 2000;
constexpr int kFont = 380;
constexpr const char* kCutStyle =
    "stroke=\"#1a1a7a\" stroke-width=\"70\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
constexpr const char* kTravelStyle = "stroke=\"#b8b8c8\" stroke-width=\"20\" stroke-dasharray=\"120 90\"";

int sheet_x(int x) { return kLeft + x; }
// SVG counts y down from the top, so machine Y 15999 lands at 1700 and Y 0 at 17699.
int sheet_y(int y) { return kTop + (ToolPathPicture::kMaxY - y); }  // Y upwards

// Works in one pass, so the ampersand of an entity just written is not escaped again. Quotes pass
// unchanged: the result fits between tags, where svg() puts it, but not inside an attribute value.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool save(const std::string& file, const std::string& contents) {
    std::ofstream stream(file, std::ios::binary);
    stream << contents;
    // Closing flushes the buffer, so a failure on the last bytes also shows in the state returned
    // below.
    stream.close();
    return static_cast<bool>(stream);
}

}  // namespace

ToolPathPicture::ToolPathPicture(const std::vector<ToolPoint>& path, int surface) : surface_(surface) {
    // Each step takes a pair of neighbours, so a path of no points or one point gives no strokes.
    for (size_t k = 1; k < path.size(); ++k) {
        const ToolPoint& from = path[k - 1];
        const ToolPoint& to = path[k];
        if (from.x == to.x && from.y == to.y) continue;  // Z alone: no line on the sheet
        // Both ends must be strictly deeper: with the surface at 2900, a slanted move from Z 2900
        // to 2999 counts as travel.
        const bool engraved = from.z > surface && to.z > surface;
        const Point start{from.x, from.y};
        // A change of kind starts a new stroke, which repeats the point where the last one ended.
        // Travel from 0,0 to 100,0, a plunge, then a cut to 100,50 gives two strokes that both
        // hold 100,0. The end point is added right after, so every stroke has at least two points.
        if (strokes_.empty() || strokes_.back().engraved != engraved || !(strokes_.back().points.back() == start))
            strokes_.push_back({engraved, {start}});
        strokes_.back().points.push_back({to.x, to.y});
    }
}

// Later elements paint over earlier ones, so the order of output is the stacking order. Lengths
// inside are machine units, which the viewBox scales to 720 by 979 pixels.
std::string ToolPathPicture::svg(const std::string& title, const std::string& caption) const {
    const int width = kLeft + kMaxX + kRight;
    const int height = kTop + kMaxY + kBottom;
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPictureWidth << "\" height=\""
        << static_cast<long long>(kPictureWidth) * height / width << "\" viewBox=\"0 0 " << width << ' ' << height
        << "\" font-family=\"sans-serif\" font-size=\"" << kFont << "\">\n";
    out << "<title>" << escaped(title) << "</title>\n";
    out << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"white\"/>\n";

    // The sheet: the working range, with a light grid at every tick.
    out << "<rect x=\"" << sheet_x(0) << "\" y=\"" << sheet_y(kMaxY) << "\" width=\"" << kMaxX << "\" height=\""
        << kMaxY << "\" fill=\"#fbf8f1\" stroke=\"#555\" stroke-width=\"30\"/>\n";
    out << "<g stroke=\"#e6e1d6\" stroke-width=\"12\">\n";
    // The lines run from 2000 to 10000 here and to 14000 in Y; the sheet's own outline marks the
    // edges.
    for (int x = kTick; x < kMaxX; x += kTick)
        out << "<line x1=\"" << sheet_x(x) << "\" y1=\"" << sheet_y(0) << "\" x2=\"" << sheet_x(x) << "\" y2=\""
            << sheet_y(kMaxY) << "\"/>\n";
    for (int y = kTick; y < kMaxY; y += kTick)
        out << "<line x1=\"" << sheet_x(0) << "\" y1=\"" << sheet_y(y) << "\" x2=\"" << sheet_x(kMaxX) << "\" y2=\""
            << sheet_y(y) << "\"/>\n";
    out << "</g>\n";

    // Axes in machine units: X along the bottom, Y up the left side.
    out << "<g fill=\"#333\">\n";
    for (int x = 0; x <= kMaxX; x += kTick)
        out << "<text x=\"" << sheet_x(x) << "\" y=\"" << sheet_y(0) + 500 << "\" text-anchor=\"middle\">" << x
            << "</text>\n";
    // A third of the font size, 126 units, lowers the baseline so that the digits sit about level
    // with their grid line.
    for (int y = 0; y <= kMaxY; y += kTick)
        out << "<text x=\"" << sheet_x(0) - 150 << "\" y=\"" << sheet_y(y) + kFont / 3
            << "\" text-anchor=\"end\">" << y << "</text>\n";
    out << "<text x=\"" << sheet_x(kMaxX / 2) << "\" y=\"" << sheet_y(0) + 1150
        << "\" text-anchor=\"middle\">X (machine units)</text>\n";
    // The translation comes first, so the text turns about its own anchor and not about the corner
    // of the picture.
    out << "<text transform=\"translate(" << 450 << ' ' << sheet_y(kMaxY / 2) << ") rotate(-90)\""
        << " text-anchor=\"middle\">Y (machine units)</text>\n";
    out << "<text x=\"" << sheet_x(0) << "\" y=\"" << kTop - 800 << "\" font-size=\"" << kFont * 3 / 2 << "\">"
        << escaped(title) << "</text>\n";
    out << "<text x=\"" << sheet_x(0) << "\" y=\"" << kTop - 250 << "\">" << escaped(caption) << "</text>\n";
    out << "</g>\n";

    // The legend, below the X axis: a sample of each kind of line.
    const int legend_y = sheet_y(0) + 1900;
    out << "<g fill=\"none\">" << "<line x1=\"" << sheet_x(0) << "\" y1=\"" << legend_y - kFont / 3 << "\" x2=\""
        << sheet_x(800) << "\" y2=\"" << legend_y - kFont / 3 << "\" " << kCutStyle << "/>"
        << "<line x1=\"" << sheet_x(8300) << "\" y1=\"" << legend_y - kFont / 3 << "\" x2=\"" << sheet_x(9100)
        << "\" y2=\"" << legend_y - kFont / 3 << "\" " << kTravelStyle << "/></g>\n";
    // The level printed is the one the constructor sorted by, so the label agrees with the strokes
    // drawn.
    out << "<g fill=\"#333\"><text x=\"" << sheet_x(1000) << "\" y=\"" << legend_y << "\">cut: the tool deeper than Z "
        << surface_ << "</text><text x=\"" << sheet_x(9300) << "\" y=\"" << legend_y << "\">travel</text></g>\n";

    // Travel first, faint, so the engraved lines lie on top of it.
    for (const bool engraved : {false, true}) {
        out << "<g fill=\"none\" " << (engraved ? kCutStyle : kTravelStyle) << ">\n";
        // The list is walked once for each kind; the style sits on the group, so a polyline
        // carries only its points.
        for (const Stroke& stroke : strokes_) {
            if (stroke.engraved != engraved) continue;
            out << "<polyline points=\"";
            for (size_t k = 0; k < stroke.points.size(); ++k)
                out << (k ? " " : "") << sheet_x(stroke.points[k].x) << ',' << sheet_y(stroke.points[k].y);
            out << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "</svg>\n";
    return out.str();
}

std::string ToolPathPicture::hpgl() const {
    std::ostringstream out;
    out << "IN;SP1;PA;\n";
    for (const Stroke& stroke : strokes_) {
        if (!stroke.engraved) continue;
        // A stroke through 100,0, 100,50 and 200,50 becomes PU100,0;PD100,50,200,50; on one line.
        // With fewer than two points PD would have no coordinates and would lower the pen without
        // moving it.
        out << "PU" << stroke.points.front().x << ',' << stroke.points.front().y << ";PD";
        for (size_t k = 1; k < stroke.points.size(); ++k)
            out << (k > 1 ? "," : "") << stroke.points[k].x << ',' << stroke.points[k].y;
        out << ";\n";
    }
    out << "PU;SP0;\n";
    return out.str();
}

bool ToolPathPicture::save_svg(const std::string& file, const std::string& title, const std::string& caption) const {
    return save(file, svg(title, caption));
}

bool ToolPathPicture::save_hpgl(const std::string& file) const { return save(file, hpgl()); }

}  // namespace sim
