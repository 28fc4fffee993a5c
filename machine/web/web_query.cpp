/*
 * Reads the parameters of a page's address into a WebQuery in one pass, then makes the checks that
 * depend on the whole address. The text is cut at each & and at a pair's first = before escapes
 * are undone, so an escaped separator stays inside its value. The first error ends the reading and
 * may leave out partly filled, so out is meaningful only after true.
 */
#include "machine/web/web_query.h"

#include <cstdlib>
#include <vector>

namespace {

// Empty parts are kept, and empty text gives one empty part: 60,,90 makes three, and parse_int
// then refuses the middle one.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A decimal integer without sign or trailing text, within [lo, hi].
bool parse_int(const std::string& text, int lo, int hi, int& value) {
    // At most nine digits, leading zeros included, so the largest value, 999999999, fits an int
    // and strtol cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

// Percent-escapes and '+' as a browser writes them into an address.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // %2C becomes a comma: i moves on by two here and the loop's own step passes the last
            // digit. A % with fewer than two characters after it is copied as it stands.
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool web_query_parse(const std::string& query, WebQuery& out, std::string& error) {
    out = WebQuery{};
    std::string q = query;
    if (!q.empty() && q[0] == '?') q.erase(0, 1);
    std::string keys;
    bool have_keys = false;
    std::string script_only;  // the first record parameter given, for the refusal without "record"
    for (const std::string& pair : split(q, '&')) {
        // A bare ?, a doubled && or a trailing & leaves such empty pairs.
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        const std::string name = unescape(pair.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : unescape(pair.substr(eq + 1));
        if (script_only.empty() && (name == "frames" || name == "ticks" || name == "keys" || name == "mouse"))
            script_only = name;
        if (name == "record") {
            out.record = true;
        } else if (name == "frames") {
            if (!parse_int(value, 1, 1000000, out.script.frames)) {
                error = "frames wants a whole number of at least 1, not '" + value + "'";
                return false;
            }
        } else if (name == "ticks") {
            if (!parse_int(value, 1, 8, out.script.ticks)) {
                error = "ticks wants a number from 1 to 8, not '" + value + "'";
                return false;
            }
        } else if (name == "keys") {
            keys = value;
            have_keys = true;
        } else if (name == "mouse") {
            // The value is already unescaped, so 250%2C190 splits just as 250,190 does.
            const std::vector<std::string> xy = split(value, ',');
            if (xy.size() != 2 || !parse_int(xy[0], 0, 319, out.script.mouse_x) ||
                !parse_int(xy[1], 0, 199, out.script.mouse_y)) {
                error = "mouse wants X,Y on the screen (X 0..319, Y 0..199), not '" + value + "'";
                return false;
            }
            out.script.mouse = true;
        }
    }
    // As on the command line: what belongs to a recording is refused without one, not ignored.
    if (!script_only.empty() && !out.record) {
        error = script_only + " needs record (without it the page runs in real time)";
        return false;
    }
    // Read after the rest: a key's frame is checked against the frame count, wherever it stands.
    if (have_keys) {
        // With frames=200, 200 is accepted and 201 refused. An empty keys= is refused too, as its
        // one empty part is no number. A frame listed twice gets two spaces.
        for (const std::string& part : split(keys, ',')) {
            int frame = 0;
            if (!parse_int(part, 1, out.script.frames, frame)) {
                error = "keys: '" + part + "' is not a frame from 1 to " + std::to_string(out.script.frames);
                return false;
            }
            out.script.characters[frame].push_back(' ');
        }
    }
    return true;
}
