// Damage done to a problem tape by the fuzzing cases.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace zephsol::fuzz {

// One blind damage of the tape's bytes (a word set or moved, a bit or byte
// changed, the tape cut, a run of words copied over others); its
// description goes to what. The draws from g are those of the first
// campaigns, so that their seeds replay.
void damage_bytes(std::mt19937_64& g, std::string& tape, std::string& what);

// One damage of a word that a restart reads from a checkpoint: a word of
// any record of a checkpoint's sets (set headers, counter records, data
// block headers and records) set to an extreme integer or moved by a few,
// a word set to the bits of a non-finite or huge single-precision figure,
// or a term of a stored matrix column (displacements, forces, loads) set to
// a non-finite or huge double. Returns the interval of the checkpoint
// damaged (0 for the model set-up), -1 when the tape has no checkpoint.
int damage_checkpoint_word(std::mt19937_64& g, std::string& tape, std::string& what);

}  // namespace zephsol::fuzz
