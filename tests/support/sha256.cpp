/*
 * Computes SHA-256 over a whole string held in memory. sha256_hex starts from INITIAL_STATE, feeds
 * the full 64-byte blocks straight from the input to compress, then one or two padded blocks built
 * in a local buffer. The eight state words carry the result from block to block, so the blocks
 * must be taken in order.
 */
#include "support/sha256.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

// Entry i is added in round i of compress, so the order matters as much as the values.
constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> INITIAL_STATE = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t BLOCK_BYTES = 64;
constexpr std::size_t LENGTH_BYTES = 8;  // the message length in bits, big-endian, ends the last block

// Mixes one block into state; block must point to 64 readable bytes.
void compress(std::array<std::uint32_t, 8>& state, const unsigned char* block) {
  std::array<std::uint32_t, 64> w{};
  // The bytes are joined big-endian whatever the host's byte order: 61 62 63 80 becomes
  // 0x61626380.
  for (int i = 0; i < 16; ++i)
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  // Each further word depends on words up to 16 places back, so the schedule has to be filled in
  // ascending order. The sums wrap modulo 2^32, as the algorithm requires, which unsigned
  // arithmetic guarantees.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choose + ROUND_CONSTANTS[i] + w[i];
    const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The variables shift down by one place, last first, so that each value is read before it is
    // overwritten; t1 and t2 were taken from the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the state it started from, not put in its place.
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
  std::array<std::uint32_t, 8> state = INITIAL_STATE;
  // Rounded down to full blocks: 130 bytes give 128 here and leave a rest of 2. An empty message
  // gives 0 and goes straight to the padding.
  const std::size_t whole = bytes.size() / BLOCK_BYTES * BLOCK_BYTES;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < whole; at += BLOCK_BYTES) compress(state, data + at);

  // The tail, a 1 bit, zeros, and the length: one block, or two when the
  // tail leaves no room for the length.
  std::array<unsigned char, 2 * BLOCK_BYTES> tail{};
  const std::size_t rest = bytes.size() - whole;
  for (std::size_t i = 0; i < rest; ++i) tail[i] = data[whole + i];
  tail[rest] = 0x80;
  // A rest of 55 needs 55 + 1 + 8 = 64 bytes and fits one block; a rest of 56 needs 65 and takes
  // two.
  const std::size_t tail_bytes = rest + 1 + LENGTH_BYTES <= BLOCK_BYTES ? BLOCK_BYTES : 2 * BLOCK_BYTES;
  const std::uint64_t bit_length = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Written from the last byte backwards, lowest byte first: a 3-byte message has 24 bits, so the
  // final byte is 0x18 and the seven before it stay 0.
  for (std::size_t i = 0; i < LENGTH_BYTES; ++i)
    tail[tail_bytes - 1 - i] = static_cast<unsigned char>(bit_length >> (8 * i));
  for (std::size_t at = 0; at < tail_bytes; at += BLOCK_BYTES) compress(state, tail.data() + at);

  std::string hex;
  for (const std::uint32_t word : state) {
    // Eight digits and the terminating zero; the padding to eight keeps leading zeros, so the
    // digest always has 64 characters.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(word));
    hex += text;
  }
  return hex;
}
