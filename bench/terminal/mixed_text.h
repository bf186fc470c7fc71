// The benchmarks' mixed output: plain lines, coloured words, and lines of wide and combining characters,
// from a seeded generator so that every run feeds the same bytes.
#pragma once

#include <random>
#include <string>

inline std::string mixedLines(size_t bytes, unsigned seed, const char* lineEnd) {
    std::mt19937 rng(seed);
    const char* words[] = {"zażółć", "gęślą", "中文字符", "日本語", "e\xcc\x81", "Ωμέγα", "добрый"};
    std::string s;
    s.reserve(bytes + 256);
    for (int line = 0; s.size() < bytes;) {
        s += "line " + std::to_string(++line) + ' ';
        switch (rng() % 3) {
        case 0:
            for (int i = 0, n = int(rng() % 100); i < n; ++i)
                s.push_back(char(i % 7 == 6 ? ' ' : 'a' + rng() % 26));
            break;
        case 1:
            for (int w = 0; w < 8; ++w)
                s += "\x1b[3" + std::to_string(rng() % 8) + "mword" + std::to_string(w) + "\x1b[0m ";
            break;
        default:
            for (int w = 0; w < 6; ++w)
                s += std::string(words[rng() % 7]) + ' ';
        }
        s += lineEnd;
    }
    return s;
}
