// Runs a libFuzzer target without libFuzzer: every file of the seed corpus, then a fixed number of
// deterministic mutations of them (byte flips, truncations, splices, random bytes). Bounded, repeatable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // The first argument is the number of mutated runs, 10000 by default; text that is not a
    // number gives 0, and 0 or a negative count runs only the seeds.
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    std::vector<std::vector<uint8_t>> seeds;
    // Each later argument is a directory, searched recursively for regular files, or a single
    // file; a path that does not exist is skipped without a message.
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (std::filesystem::exists(p)) {
            files.push_back(p);
        }
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // With no seed, one empty input keeps the `% seeds.size()` picks below from dividing by zero.
    if (seeds.empty()) seeds.push_back({});
    // Each seed runs once unchanged before any mutation.
    for (auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    // The fixed seed means the same seed list and run count give the same inputs on every run.
    std::mt19937_64 rng(0x6e75767265);
    for (long r = 0; r < runs; ++r) {
        // A copy is mutated, so the corpus that case 2 splices from never changes.
        std::vector<uint8_t> in = seeds[rng() % seeds.size()];
        // Each run makes 1 to 8 edits.
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 5) {
            case 0:
                if (!in.empty()) in[rng() % in.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                // Truncates to a length below the current one, so a one-byte input becomes empty.
                if (!in.empty()) in.resize(rng() % in.size());
                break;
            // Inserts the tail of a random seed, from a random point to its end, at a position in
            // 0..size-1 of the input (0 when empty).
            case 2: {
                auto& other = seeds[rng() % seeds.size()];
                if (!other.empty()) {
                    size_t from = rng() % other.size();
                    size_t at = in.empty() ? 0 : rng() % in.size();
                    in.insert(in.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                              other.end());
                }
                break;
            }
            case 3:
                // Inserts 0 to 15 random bytes, each at its own random position.
                for (int k = 0, n = static_cast<int>(rng() % 16); k < n; ++k)
                    in.insert(in.begin() + static_cast<long>(in.empty() ? 0 : rng() % in.size()),
                              static_cast<uint8_t>(rng()));
                break;
            default:
                // Sets one byte to 0xff one time in four, otherwise to a random value.
                if (!in.empty()) in[rng() % in.size()] = static_cast<uint8_t>(rng() % 4 == 0 ? 0xff : rng());
            }
        }
        // Caps the mutated input at 1 MiB (1048576 bytes).
        if (in.size() > (1u << 20)) in.resize(1u << 20);
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    // The count printed is the requested mutated runs, not including the unchanged seed runs.
    std::printf("%ld runs over %zu seeds\n", runs, seeds.size());
    return 0;
}
