// Lattice noise, turbulence and the wave tables that the procedural patterns
// are built on. The tables are made once by Initialize_Noise before any
// rendering and only read afterwards (render threads share them).
#pragma once

#include <array>
#include <cstddef>

#include "scene/frame.h"

constexpr int HASH_TABLE_SIZE = 4096;
constexpr int RTABLE_SIZE = 267;
constexpr int SINTAB_SIZE = 1000;
constexpr int NUMBER_OF_WAVES = 10;

extern unsigned short hashTable[HASH_TABLE_SIZE];
extern double RTable[RTABLE_SIZE];
extern double sintab[SINTAB_SIZE];
extern Vector Wave_Sources[NUMBER_OF_WAVES];
extern double frequency[NUMBER_OF_WAVES];

// Byte table of CRC-16, polynomial 0x8005 in its reflected form 0xA001.
constexpr std::array<unsigned short, 256> Make_Crc_Table()
{
    std::array<unsigned short, 256> table{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<unsigned short>(crc);
    }
    return table;
}
inline constexpr std::array<unsigned short, 256> crctab = Make_Crc_Table();

void Initialize_Noise();

double Noise(double x, double y, double z);
void DNoise(Vector &result, double x, double y, double z);
double Turbulence(double x, double y, double z);
void DTurbulence(Vector &result, double x, double y, double z);
double cycloidal(double value);
double Triangle_Wave(double value);

// Helpers of the table construction.
unsigned short Crc16(const unsigned char *bytes, std::size_t length);
unsigned short R(const Vector &v);
