// tag-from-name's matching of a pattern against a file name, which the library view runs on
// every keystroke of its pattern box: a five-key pattern against a name of 245 bytes (about
// the longest a file system takes), one that fits and one that fits everywhere but its last
// byte, where a matcher that tries the fields' lengths in turn tries them all.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench_util.h"
#include "tagnames/names.h"

namespace {

const char kFiveKeys[] = "%{artist}-%{album}-%{track}-%{title}-%{genre}x";

// "a-a-a-...": 245 bytes of fields and separators; the last byte decides whether it fits.
std::string Name(char last) {
    std::string name;
    while (name.size() < 244) name += "a-";
    name.resize(244);
    return name + last + ".mp3";
}

void Match(const std::string& name, bool fits) {
    const tavrintag::KeysFound found = tavrintag::FindKeys(name, kFiveKeys);
    if (found.failure.empty() != fits) throw std::runtime_error("unexpected result: " + found.failure);
    benchmark::DoNotOptimize(found);
}

const int kRegistered = [] {
    static const std::string fits = Name('x'), fitsNot = Name('a');
    auto length = [] { return int64_t{245}; };
    benchutil::Case("FindKeys/FiveKeys245/fits", length, {{}, {}, [] { Match(fits, true); }})->Unit(benchmark::kMicrosecond);
    benchutil::Case("FindKeys/FiveKeys245/fitsNot", length, {{}, {}, [] { Match(fitsNot, false); }})
        ->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace
