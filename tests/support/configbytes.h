// ORVEL.CFG images built byte by byte from the documented offsets, without
// the ConfigRecord struct, so tests can compare files against them.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t kCfgSize = 2593;

// Puts a length-prefixed text at `offset`.
void CfgPutString(std::string& image, size_t offset, const std::string& text);
void CfgPutWord(std::string& image, size_t offset, uint16_t value);
uint16_t CfgGetWord(const std::string& image, size_t offset);

// The record SetDefaults produces (version 3110, FidoNet address 2:280/1,
// protocol commands "orvel-rx|rb|rz %P %B %U").
std::string ExpectedDefaultConfig();
