/*
 * Turns each named drawing into twelve labelled byte strings: six truncations, four sets of bit
 * flips and two noise bodies behind the original first six bytes. One generator serves all names
 * in turn, so adding, removing or reordering names changes the damage done to those that follow.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "loader/load_error.h"

namespace tavrin::loader::dwg {

// Damaged copies of the corpus drawings `names`: cut short, with flipped bits, or a valid
// version string followed by noise. The same seed every run, so a failure repeats.
inline std::vector<std::pair<std::string, Bytes>> damagedFiles(
    std::initializer_list<const char*> names) {
  std::vector<std::pair<std::string, Bytes>> out;
  std::mt19937 random(20240613);
  for (const char* name : names) {
    std::ifstream in(std::string(TAVRIN_CORPUS_DIR) + "/dwg/" + name, std::ios::binary);
    const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and ends up here too. The size floor also keeps
    // the fixed cuts, up to 4096 bytes, inside the file. The failure is not fatal, so the
    // remaining names still yield their copies.
    if (original.size() < 8192) {
      ADD_FAILURE() << name << " is missing from the corpus";
      continue;
    }
    for (const std::size_t keep : {std::size_t{6}, std::size_t{25}, std::size_t{128},
                                   std::size_t{4096}, original.size() / 2, original.size() - 1}) {
      out.emplace_back(std::string(name) + " cut to " + std::to_string(keep),
                       Bytes(original.begin(), original.begin() + static_cast<long>(keep)));
    }
    for (const int flips : {1, 8, 64, 512}) {
      Bytes damaged = original;
      std::uniform_int_distribution<std::size_t> at(6, damaged.size() * 8 - 1);
      for (int i = 0; i < flips; ++i) {
        // Bit 13 falls in byte 1 under the mask 1 << 5. A bit drawn twice flips back, so the label
        // counts draws, not changed bits.
        const std::size_t bit = at(random);
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      out.emplace_back(std::string(name) + " with " + std::to_string(flips) + " flipped bits",
                       std::move(damaged));
    }
    for (const std::size_t noise : {std::size_t{64}, std::size_t{200000}}) {
      Bytes damaged(original.begin(), original.begin() + 6);
      // Drawn as int because the standard distribution does not admit 8-bit types.
      std::uniform_int_distribution<int> byte(0, 255);
      for (std::size_t i = 0; i < noise; ++i) {
        damaged.push_back(static_cast<std::uint8_t>(byte(random)));
      }
      out.emplace_back(std::string(name) + " header and " + std::to_string(noise) + " noise bytes",
                       std::move(damaged));
    }
  }
  return out;
}

}  // namespace tavrin::loader::dwg
