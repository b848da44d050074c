// Index keys of text in the General sort order, alone: the published vectors' texts, each
// encoded ascending, over and over.
//
//   text_key_bench [--runs N] VECTORS_FILE
//
// prints "bench jet.text_keys_per_s <n> keys/s", the median of N runs (default 5) of at least
// 0.2 s each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "jet/general_sort.h"
#include "support/sort_vectors.h"

int main(int argc, char** argv) {
    int runs = 5;
    int arg = 1;
    if (argc > 2 && !std::strcmp(argv[1], "--runs")) {
        runs = std::max(1, std::atoi(argv[2]));
        arg = 3;
    }
    if (arg != argc - 1) {
        std::fputs("usage: text_key_bench [--runs N] VECTORS_FILE\n", stderr);
        return 2;
    }
    try {
        auto vectors = testing_support::readSortVectors(argv[arg]);
        std::vector<double> rates;
        std::vector<std::uint8_t> key;
        std::size_t sink = 0;
        for (int r = 0; r < runs; ++r) {
            using Clock = std::chrono::steady_clock;
            auto start = Clock::now();
            std::size_t keys = 0;
            double seconds = 0;
            do {
                for (const auto& v : vectors) {
                    key.clear();
                    jet::appendGeneralTextKey(key, v.text, true);
                    sink += key.size();
                }
                keys += vectors.size();
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            } while (seconds < 0.2);
            rates.push_back(static_cast<double>(keys) / seconds);
        }
        std::sort(rates.begin(), rates.end());
        std::printf("bench jet.text_keys_per_s %.0f keys/s\n", rates[rates.size() / 2]);
        return sink == 0;  // keeps the work from being optimised away
    } catch (const std::exception& e) {
        std::fprintf(stderr, "text_key_bench: %s\n", e.what());
        return 1;
    }
}
