// How fast a library-sized JSON document is read and written pretty.
// Usage: bench_json [TRACKS] (default 20000).

#include "util/json.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vorn;

namespace {
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

int main(int argc, char** argv) {
    const int tracks = argc > 1 ? std::atoi(argv[1]) : 20000;
    json::object lib;
    lib["version"] = 1;
    json::object all;
    for (int i = 0; i < tracks; ++i) {
        const std::string n = std::to_string(i);
        std::string id("t");
        id += n;
        std::string rel("Music/Album ");
        // Twelve tracks share an album folder: track 25 goes to Album 2.
        rel += std::to_string(i / 12);
        rel += "/Track ";
        rel += n;
        rel += ".mp3";
        std::string title("Track ");
        title += n;
        // durationS runs from 180 to 479, and the null cover puts a value of another kind in the
        // text.
        all[id] = json::object{{"id", id},
                               {"root", "r1"},
                               {"rel", rel},
                               {"title", title},
                               {"artist", "Someone"},
                               {"durationS", 180 + i % 300},
                               {"cover", nullptr}};
    }
    // Moved twice, into lib and then into doc, so the track table isn't copied; both moves come
    // before the clock starts.
    lib["tracks"] = std::move(all);
    const json::value doc(std::move(lib));

    auto t0 = std::chrono::steady_clock::now();
    const std::string text = prettyJson(doc);
    const double writeMs = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    const auto back = parseJson(text);
    // Read before back is tested, and back lives until main ends, so freeing the parsed tree isn't
    // counted.
    const double parseMs = msSince(t0);
    if (!back)
        return 1;
    // Size of the pretty text, whitespace included, and the base of both rates: 4 MB written in 20
    // ms is 4 / 0.02 = 200 MB/s.
    const double mb = double(text.size()) / (1024.0 * 1024.0);
    std::printf("{\"bench\":\"json\",\"tracks\":%d,\"size_mb\":%.2f,\"write_ms\":%.1f,\"parse_ms\":%.1f,"
                "\"write_mb_per_s\":%.1f,\"parse_mb_per_s\":%.1f}\n",
                tracks, mb, writeMs, parseMs, mb / (writeMs / 1000.0), mb / (parseMs / 1000.0));
    return 0;
}
